// The configuration write and read sequences on a pty, frame by frame and pause by pause.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <optional>
#include <thread>

#include "core/config/config_block.h"
#include "core/config/dialog_mapping.h"
#include "core/link/serial_port.h"
#include "tests/support/pty_pair.h"
#include "tests/support/trace_recorder.h"

namespace pellrun {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::Hex;

ConfigBlock WithSumOf(ConfigBlock block) {
    block[0] = BlockSum(block);
    return block;
}

// The port is a pty; the trace recorder sees every write, read and pause.
class ConfigSequenceTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(port_.OpenComPort(line_.SlavePath(), 115200)); }
    void TearDown() override { port_.CloseComPort(); }

    testing::PtyPair line_;
    SerialPort port_;
};

// Plays the module's side for one frame: each time `frame` has arrived, `answer` is sent back,
// after `delayMs`.
class Answerer {
  public:
    Answerer(testing::PtyPair& line, Bytes frame, Bytes answer, int delayMs = 0)
        : thread_([this, &line, frame = std::move(frame), answer = std::move(answer), delayMs] {
              Bytes got;
              while (!stop_.load()) {
                  const Bytes piece = line.Receive(256, 10);
                  got.insert(got.end(), piece.begin(), piece.end());
                  const auto at = std::search(got.begin(), got.end(), frame.begin(), frame.end());
                  if (at == got.end()) continue;
                  got.erase(got.begin(), at + static_cast<std::ptrdiff_t>(frame.size()));
                  std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
                  line.Send(answer);
              }
          }) {}
    ~Answerer() {
        stop_.store(true);
        thread_.join();
    }
    Answerer(const Answerer&) = delete;
    Answerer& operator=(const Answerer&) = delete;

  private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

const Bytes kEraseFrame = {0xC0, 0x06, 0x07, 0x07, 0x00, 0x00, 0x00};
const Bytes kEraseAnswer = {0xC0, 0x06, 0x04, 0x07};

const std::string kMode1 = "W C0 06 04 01";
const std::string kWriteEnable = "W C0 06 05 03 06";
const std::string kEraseSector0 = "W C0 06 07 07 00 00 00";

// Unread input is dropped before the erase (a closed port has none to drop), and its answer read.
std::vector<std::string> EraseSteps(bool open = true) {
    std::vector<std::string> steps = {kWriteEnable, "P 5", kEraseSector0, "R 4"};
    if (open) steps.insert(steps.begin(), "Purge");
    return steps;
}

std::string CopyFrame(int addressLow, const std::string& blockHex) {
    char address[4];
    std::snprintf(address, sizeof address, "%02X", addressLow);
    return "W C0 06 18 03 02 00 00 " + std::string(address) + blockHex;
}

std::vector<std::string> DeviceSettingsTrace(const std::string& blockHex, bool open = true) {
    std::vector<std::string> lines = {kMode1, "P 50", kWriteEnable, "P 50", kWriteEnable, "P 50"};
    for (const auto& step : EraseSteps(open))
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

TEST_F(ConfigSequenceTest, DeviceSettingsWriteSendsTheSequenceAndGivesTheFirstCopy) {
    const ConfigBlock block = DeviceSettingsBlock(DeviceSettingsPositions{}, 0x01);
    const Answerer module(line_, kEraseFrame, kEraseAnswer);
    testing::TraceRecorder trace(port_);
    const std::optional<ConfigFrame> first = WriteDeviceSettingsBlock(port_, block);
    EXPECT_EQ(trace.RawLines(), DeviceSettingsTrace(kDefaultBlockHex));

    ASSERT_TRUE(first);
    EXPECT_EQ(Hex(Bytes(first->begin(), first->end())),
              " C0 06 18 03 02 00 00 00" + std::string(kDefaultBlockHex));
}

// The first write that fails ends the sequence: nothing more is sent to a module that did not
// get its mode frame, and no pause is spent on it.
TEST_F(ConfigSequenceTest, DeviceSettingsWriteOnAClosedPortStopsAtItsFirstFrame) {
    port_.CloseComPort();
    const ConfigBlock block = DeviceSettingsBlock(DeviceSettingsPositions{}, 0x01);
    testing::TraceRecorder trace(port_);
    EXPECT_FALSE(WriteDeviceSettingsBlock(port_, block));
    EXPECT_EQ(trace.RawLines(), (std::vector<std::string>{"W C0 06 04 01"}));
}

TEST_F(ConfigSequenceTest, ChannelSettingsWriteSpacesCopies32BytesApart) {
    const ConfigBlock block = ChannelSettingsBlock(kDefaultRateIndex, 0x01, ChannelPositionsSet{});
    const Answerer module(line_, kEraseFrame, kEraseAnswer);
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
}

TEST_F(ConfigSequenceTest, ChannelSettingsWriteOnAClosedPortReportsFailure) {
    port_.CloseComPort();
    EXPECT_FALSE(WriteChannelSettingsBlock(port_, ConfigBlock{}));
}

// A slow erase answers late: the sequence waits for the answer before the copies (a flash still
// erasing ignores them), and gives up on a module that never answers only after a slow erase's
// time.
TEST_F(ConfigSequenceTest, TheEraseAnswerIsAwaitedAsLongAsASlowEraseTakes) {
    const ConfigBlock block = DeviceSettingsBlock(DeviceSettingsPositions{}, 0x01);
    for (const int answerMs : {300, -1}) {
        std::optional<Answerer> module;
        if (answerMs >= 0) module.emplace(line_, kEraseFrame, kEraseAnswer, answerMs);
        testing::TraceRecorder trace(port_);
        EXPECT_TRUE(WriteDeviceSettingsBlock(port_, block));
        const auto events = trace.Events();
        const auto erase = std::find_if(events.begin(), events.end(), [](const TraceEvent& e) {
            return e.kind == TraceKind::Write && Bytes(e.bytes) == kEraseFrame;
        });
        const auto firstCopy = std::find_if(erase, events.end(), [](const TraceEvent& e) {
            return e.kind == TraceKind::Write && e.bytes.size() == 24;
        });
        ASSERT_NE(firstCopy, events.end());
        const auto waited =
            std::chrono::duration_cast<std::chrono::milliseconds>(firstCopy->time - erase->time)
                .count();
        if (answerMs >= 0) {
            EXPECT_GE(waited, answerMs) << answerMs;
            EXPECT_LT(waited, kEraseAnswerWaitMs + 140) << answerMs;  // the answer ended the wait
        } else {
            EXPECT_GE(waited, kEraseAnswerWaitMs) << "silent";
        }
    }
}

const std::string kReadFrame =
    "W C0 06 18 02 03 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00";

Bytes ReadFrame() {
    const auto frame = ConfigReadBackFrame();
    return Bytes(frame.begin(), frame.end());
}

Bytes AnswerHolding(const ConfigBlock& block) {
    Bytes answer = ReadFrame();  // the echoed header, then the block in place of the zeros
    std::copy(block.begin(), block.end(), answer.begin() + 8);
    return answer;
}

TEST_F(ConfigSequenceTest, ReadWithoutHandshakeSendsTheFrameAndReadsNothing) {
    line_.Send({0x55});  // would be read if the read looked
    testing::TraceRecorder trace(port_);
    const ConfigReadResult result = ReadConfigBlock(port_, true);
    EXPECT_EQ(result.status, ConfigReadStatus::Skipped);
    EXPECT_EQ(trace.RawLines(), (std::vector<std::string>{kReadFrame, "P 5"}));
}

// The whole first copy is read, its sum included; bytes left over from earlier exchanges are
// dropped first.
TEST_F(ConfigSequenceTest, ReadTakesTheWholeBlockAfterTheEcho) {
    ConfigBlock block{};
    for (std::size_t k = 1; k < block.size(); ++k)
        block[k] = static_cast<Byte>(k);
    block[1] = 0xB8;
    block[2] = 7;
    block[0] = BlockSum(block);
    line_.Send({0xC0, 0x06, 0x04, 0x07});  // an old erase answer
    const Answerer module(line_, ReadFrame(), AnswerHolding(block));
    testing::TraceRecorder trace(port_);
    const ConfigReadResult result = ReadConfigBlock(port_, false);
    ASSERT_EQ(result.status, ConfigReadStatus::Read) << result.invalidWhy;
    EXPECT_EQ(trace.RawLines(), (std::vector<std::string>{"Purge", kReadFrame, "P 5", "R 24"}));
    EXPECT_EQ(result.block, block);
}

// An answer to an earlier frame that arrives late, ahead of the read's own answer, is not taken
// for it.
TEST_F(ConfigSequenceTest, ALateAnswerAheadOfTheReadsOwnIsSkipped) {
    const ConfigBlock block = DeviceSettingsBlock(DeviceSettingsPositions{}, 9);
    ConfigBlock written = block;
    written[0] = BlockSum(written);
    Bytes late = kEraseAnswer;
    const Bytes own = AnswerHolding(written);
    late.insert(late.end(), own.begin(), own.end());
    const Answerer module(line_, ReadFrame(), late);
    const ConfigReadResult result = ReadConfigBlock(port_, false);
    ASSERT_EQ(result.status, ConfigReadStatus::Read);
    EXPECT_EQ(result.block, written);
}

TEST_F(ConfigSequenceTest, ShortOrMissingAnswerFailsAsALinkFailure) {
    const ConfigBlock block = WithSumOf(DeviceSettingsBlock(DeviceSettingsPositions{}, 9));
    for (const std::size_t size : {std::size_t{23}, std::size_t{1}, std::size_t{0}}) {
        Bytes answer = AnswerHolding(block);
        answer.resize(size);  // the first bytes are right, the last ones never come
        const Answerer module(line_, ReadFrame(), answer);
        const ConfigReadResult result = ReadConfigBlock(port_, false);
        EXPECT_EQ(result.status, ConfigReadStatus::Failed) << size;
        EXPECT_EQ(result.link.error, LinkError::TimedOut) << size;
        EXPECT_EQ(ConfigReadText(result), "读取失败");
    }
    port_.CloseComPort();
    const ConfigReadResult closed = ReadConfigBlock(port_, false);
    EXPECT_EQ(closed.status, ConfigReadStatus::Failed);
    EXPECT_EQ(closed.link.error, LinkError::NotOpen);
}

}  // namespace
}  // namespace pellrun
