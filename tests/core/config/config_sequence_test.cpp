// The configuration write and read sequences on a pty, frame by frame and pause by pause.
#include <gtest/gtest.h>

#include <algorithm>

#include <cstdio>
#include <thread>

#include "core/config/config_block.h"
#include "core/config/dialog_mapping.h"
#include "core/config/last_config_frame.h"
#include "core/link/serial_port.h"
#include "tests/support/pty_pair.h"
#include "tests/support/trace_recorder.h"

namespace pellrun {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::Hex;

// The port is a pty; the trace recorder sees every write, read and pause.
class ConfigSequenceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ClearLastConfigFrame();
        ASSERT_TRUE(port_.OpenComPort(line_.SlavePath(), 115200));
    }
    void TearDown() override {
        port_.CloseComPort();
        ClearLastConfigFrame();
    }

    testing::PtyPair line_;
    SerialPort port_;
};

const std::string kMode1 = "W C0 06 04 01";
const std::string kWriteEnable = "W C0 06 05 03 06";
const std::string kEraseSector0 = "W C0 06 07 07 00 00 00";

std::vector<std::string> EraseSteps() {
    return {kWriteEnable, "P 5", "Purge", kEraseSector0, "R 4"};
}

std::string CopyFrame(int addressLow, const std::string& blockHex) {
    char address[4];
    std::snprintf(address, sizeof address, "%02X", addressLow);
    return "W C0 06 18 03 02 00 00 " + std::string(address) + blockHex;
}

std::vector<std::string> DeviceSettingsTrace(const std::string& blockHex) {
    std::vector<std::string> lines = {kMode1, "P 50", kWriteEnable, "P 50", kWriteEnable, "P 50"};
    for (const auto& step : EraseSteps())
        lines.push_back(step);
    for (const std::string& line : {std::string("P 90"), kWriteEnable, std::string("P 50")}) {
        lines.push_back(line);
    }
    for (int address : {0x00, 0x10, 0x20}) {
        lines.push_back(kWriteEnable);
        lines.push_back(CopyFrame(address, blockHex));
    }
    return lines;
}

const char* kDefaultBlockHex = " BB B8 01 00 01 01 00 00 00 00 00 00 00 00 00 00";

TEST_F(ConfigSequenceTest, DeviceSettingsWriteSendsTheSequenceAndKeepsTheFirstCopy) {
    EXPECT_EQ(LastConfigFrame(), ConfigFrame{});  // nothing held before the first write
    const ConfigBlock block = DeviceSettingsBlock(DeviceSettingsPositions{}, 0x01);
    testing::TraceRecorder trace(port_);
    EXPECT_TRUE(WriteDeviceSettingsBlock(port_, block));
    EXPECT_EQ(trace.RawLines(), DeviceSettingsTrace(kDefaultBlockHex));

    const ConfigFrame held = LastConfigFrame();
    EXPECT_EQ(Hex(Bytes(held.begin(), held.end())),
              " C0 06 18 03 02 00 00 00" + std::string(kDefaultBlockHex));
}

TEST_F(ConfigSequenceTest, DeviceSettingsWriteOnAClosedPortRunsOnButKeepsTheOldFrame) {
    ConfigFrame earlier{};
    earlier[0] = 0xC0;
    SetLastConfigFrame(earlier);
    port_.CloseComPort();
    const ConfigBlock block = DeviceSettingsBlock(DeviceSettingsPositions{}, 0x01);
    testing::TraceRecorder trace(port_);
    EXPECT_FALSE(WriteDeviceSettingsBlock(port_, block));
    std::vector<std::string> expected = DeviceSettingsTrace(kDefaultBlockHex);
    expected.erase(std::find(expected.begin(), expected.end(), "Purge"));  // nothing to purge
    EXPECT_EQ(trace.RawLines(), expected);  // pauses included
    EXPECT_EQ(LastConfigFrame(), earlier);
}

TEST_F(ConfigSequenceTest, ChannelSettingsWriteSpacesCopies32BytesApartAndDropsTheHeldFrame) {
    ConfigFrame earlier{};
    earlier[5] = 0x77;
    SetLastConfigFrame(earlier);
    const ConfigBlock block = ChannelSettingsBlock(kDefaultRateIndex, 0x01, ChannelPositionsSet{});
    testing::TraceRecorder trace(port_);
    EXPECT_TRUE(WriteChannelSettingsBlock(port_, block));

    const std::string blockHex = " B9 B8 01 00 00 00 00 00 00 00 00 00 00 00 00 00";
    std::vector<std::string> expected = {kMode1};
    for (const auto& step : EraseSteps())
        expected.push_back(step);
    expected.push_back("P 90");
    for (int address : {0x00, 0x20, 0x40}) {
        expected.push_back(kWriteEnable);
        expected.push_back(CopyFrame(address, blockHex));
    }
    EXPECT_EQ(trace.RawLines(), expected);
    // A download must not put the earlier device settings back over the per-channel block.
    EXPECT_EQ(LastConfigFrame(), ConfigFrame{});
}

TEST_F(ConfigSequenceTest, ChannelSettingsWriteOnAClosedPortReportsFailureAndKeepsTheFrame) {
    ConfigFrame earlier{};
    earlier[5] = 0x77;
    SetLastConfigFrame(earlier);
    port_.CloseComPort();
    EXPECT_FALSE(WriteChannelSettingsBlock(port_, ConfigBlock{}));
    EXPECT_EQ(LastConfigFrame(), earlier);
}

const std::string kReadFrame =
    "W C0 06 17 02 03 00 00 01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00";

TEST_F(ConfigSequenceTest, ReadWithoutHandshakeSendsTheFrameAndReadsNothing) {
    line_.Send({0x55});  // would be read if the read looked
    testing::TraceRecorder trace(port_);
    const ConfigReadResult result = ReadConfigBlock(port_, true);
    EXPECT_EQ(result.status, ConfigReadStatus::Skipped);
    EXPECT_EQ(trace.RawLines(), (std::vector<std::string>{kReadFrame, "P 5"}));
}

TEST_F(ConfigSequenceTest, ReadTakesAnswerBytes8To22AsBlockBytes1To15) {
    Bytes answer(23, 0xAA);
    const auto frame = ConfigReadFrame();
    std::copy(frame.begin(), frame.begin() + 8, answer.begin());  // the echoed header
    for (int k = 1; k <= 15; ++k)
        answer[static_cast<std::size_t>(7 + k)] = static_cast<Byte>(k);
    answer[8] = 0xFF;  // not a baud code
    line_.Send(answer);
    testing::TraceRecorder trace(port_);
    const ConfigReadResult result = ReadConfigBlock(port_, false);
    ASSERT_EQ(result.status, ConfigReadStatus::Read);
    EXPECT_EQ(trace.RawLines(), (std::vector<std::string>{kReadFrame, "P 5", "R 23"}));
    EXPECT_EQ(result.block[0], 0);
    EXPECT_EQ(result.block[1], 0xFF);
    for (int k = 2; k <= 15; ++k)
        EXPECT_EQ(result.block[static_cast<std::size_t>(k)], k);
    EXPECT_EQ(DeviceSettingsPositionsOf(result.block).rate, -1);  // no rate of the table
}

TEST_F(ConfigSequenceTest, ShortOrMissingAnswerFails) {
    for (const std::size_t size : {std::size_t{22}, std::size_t{1}, std::size_t{0}}) {
        port_.PurgeComPort();
        Bytes answer(23, 0x01);
        answer.resize(size);  // the first bytes are right, the last ones never come
        if (!answer.empty()) line_.Send(answer);
        EXPECT_EQ(ReadConfigBlock(port_, false).status, ConfigReadStatus::Failed) << size;
    }
    port_.CloseComPort();
    EXPECT_EQ(ReadConfigBlock(port_, false).status, ConfigReadStatus::Failed);
}

}  // namespace
}  // namespace pellrun
