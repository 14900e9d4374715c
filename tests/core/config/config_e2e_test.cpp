// The configuration writes, the read and the play test through the real serial layer to the
// virtual module on a pty.
#include <gtest/gtest.h>

#include "core/config/config_block.h"
#include "core/config/dialog_mapping.h"
#include "core/config/play_test.h"
#include "core/link/connection.h"
#include "core/link/serial_port.h"
#include "sim/virtual_module.h"
#include "tests/support/virtual_module_fixture.h"

namespace pellrun {
namespace {

using Bytes = std::vector<std::uint8_t>;

class ConfigEndToEnd : public ::testing::Test {
  protected:
    void StartModule(std::vector<zelmo::Fault> faults = {}, int eraseMs = 0) {
        module_ = testing::StartStrictModule(std::move(faults), eraseMs);
        ASSERT_TRUE(module_);
        const Connection connection = ConnectModule(port_, module_->PortPath(), false, false,
                                                    [] { FAIL() << "the handshake was refused"; });
        ASSERT_EQ(connection.result, 1);
    }
    void TearDown() override {
        port_.CloseComPort();
        if (module_) {
            EXPECT_TRUE(module_->Violations().empty());
            module_->Stop();
        }
    }

    Bytes Flash(std::uint32_t address) const { return module_->FlashAt(address, 16); }
    void Restart() {
        if (module_) {
            port_.CloseComPort();
            EXPECT_TRUE(module_->Violations().empty());
            module_->Stop();
        }
    }

    SerialPort port_;
    std::unique_ptr<zelmo::VirtualModule> module_;
};

Bytes BytesOf(const ConfigBlock& block) {
    return Bytes(block.begin(), block.end());
}

ConfigBlock WithSum(ConfigBlock block) {
    block[0] = BlockSum(block);
    return block;
}

TEST_F(ConfigEndToEnd, DeviceSettingsWriteThenReadBack) {
    StartModule();
    module_->WriteFlash(0x000100, {0x12, 0x34});  // the rest of sector 0 is erased by the write
    const DeviceSettingsPositions written{6, 0, 1, 0, 1};
    const ConfigBlock block = DeviceSettingsBlock(written, ApplyDeviceIdRule("200").idByte);
    const std::optional<ConfigFrame> first = WriteDeviceSettingsBlock(port_, block);
    ASSERT_TRUE(first);

    const Bytes expected = {0xC5, 0xFA, 0xC8, 0x01, 0x00, 0x01, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    const ConfigReadResult read = ReadConfigBlock(port_, false);
    ASSERT_EQ(read.status, ConfigReadStatus::Read);
    EXPECT_EQ(Bytes(read.block.begin() + 1, read.block.end()),
              Bytes(expected.begin() + 1, expected.end()));
    EXPECT_EQ(DeviceSettingsPositionsOf(read.block), written);
    EXPECT_EQ(DeviceIdText(read.block[2]), "200");

    // The read's answer came after every frame of the write had been taken.
    for (std::uint32_t address : {0x00u, 0x10u, 0x20u})
        EXPECT_EQ(Flash(address), expected);
    EXPECT_EQ(module_->FlashAt(0x000100, 2), (Bytes{0xFF, 0xFF}));
    EXPECT_EQ(Bytes(first->begin() + 8, first->end()), expected);
}

TEST_F(ConfigEndToEnd, ChannelSettingsWriteThenReadBack) {
    StartModule();
    ChannelPositionsSet channels{};
    channels[0] = {1, 0, true};   // closing loops, pre-empt, stop on open
    channels[8] = {3, 1, false};  // opening loops, no-sample
    channels[11] = {4, 1, true};  // contact change, pre-empt, stop bit kept
    ConfigBlock block = ChannelSettingsBlock(6, 5, channels);
    ASSERT_TRUE(WriteChannelSettingsBlock(port_, block));

    const ConfigReadResult read = ReadConfigBlock(port_, false);
    ASSERT_EQ(read.status, ConfigReadStatus::Read);
    const ChannelDialogValues values = ChannelDialogValuesOf(read.block);
    EXPECT_EQ(values.rate, 6);
    EXPECT_EQ(values.idText, "5");
    EXPECT_EQ(values.channels, channels);

    block[0] = BlockSum(block);
    for (std::uint32_t address : {0x00u, 0x20u, 0x40u})
        EXPECT_EQ(Flash(address), BytesOf(block));
    EXPECT_EQ(Flash(0x10), Bytes(16, 0xFF));  // copies are 32 bytes apart
}

// "设置" reads the whole first copy back. Bytes 1 to 12 after the handshake are the mode frame
// and the write enables ... the 62nd is a data byte of the first copy's page-program frame.
constexpr int kFirstCopyDataByte = 62;

TEST_F(ConfigEndToEnd, SetReadsTheFirstCopyBack) {
    StartModule();
    const ConfigBlock block = DeviceSettingsBlock({6, 0, 1, 0, 1}, 200);
    const ConfigWriteResult device = SetDeviceSettings(port_, block, false);
    EXPECT_EQ(device.outcome, ConfigWriteOutcome::Checked);
    EXPECT_FALSE(device.rewritten);
    EXPECT_TRUE(device.restoreFrame);
    EXPECT_EQ(Flash(0x00)[2], 200);
    // A download must not put the earlier device settings back over a per-channel block.
    const ConfigWriteResult channels =
        SetChannelSettings(port_, ChannelSettingsBlock(1, 9, {}), false);
    EXPECT_EQ(channels.outcome, ConfigWriteOutcome::Checked);
    EXPECT_FALSE(channels.restoreFrame);
    // Every copy is read back: three 16-byte copies 16 apart, then 32 apart.
    int readBacks = 0;
    for (const zelmo::Event& event : module_->Events())
        readBacks += event.meaning == "read 48 bytes at 0x000000" ||
                             event.meaning == "read 80 bytes at 0x000000"
                         ? 1
                         : 0;
    EXPECT_EQ(readBacks, 2);
}

// A copy that does not take its bytes, wherever it lies, fails the write after its one rewrite,
// in both layouts; the others are done.
TEST_F(ConfigEndToEnd, AWrongCopyFailsTheWrite) {
    const struct {
        const char* name;
        bool channels;
        std::uint32_t stuck;  // a flash byte that cannot be programmed
        ConfigWriteOutcome outcome;
    } cases[] = {
        {"device settings, second copy", false, 0x12, ConfigWriteOutcome::Differs},
        {"device settings, third copy", false, 0x22, ConfigWriteOutcome::Differs},
        {"device settings, between the copies of channels", false, 0x42,
         ConfigWriteOutcome::Checked},
        {"channels, second copy", true, 0x22, ConfigWriteOutcome::Differs},
        {"channels, third copy", true, 0x42, ConfigWriteOutcome::Differs},
        {"channels, the gap between copies", true, 0x12, ConfigWriteOutcome::Checked},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        port_.CloseComPort();
        if (module_) module_->Stop();
        StartModule({{zelmo::FaultKind::StuckByte, static_cast<int>(c.stuck)}});
        const ConfigWriteResult result =
            c.channels ? SetChannelSettings(port_, ChannelSettingsBlock(1, 9, {}), false)
                       : SetDeviceSettings(port_, DeviceSettingsBlock({6, 0, 1, 0, 1}, 200), false);
        EXPECT_EQ(result.outcome, c.outcome);
        EXPECT_EQ(result.rewritten, c.outcome == ConfigWriteOutcome::Differs);
        EXPECT_EQ(result.Applied(), c.outcome == ConfigWriteOutcome::Checked);
    }
}

// A sector erase of 300 ms: every copy waits for the erase's answer, so none reaches a flash
// still busy (the strict module would report it), and the block ends all new.
TEST_F(ConfigEndToEnd, ASlowEraseStillEndsWithTheWholeNewBlock) {
    StartModule({}, 300);
    const ConfigBlock old = DeviceSettingsBlock({}, 3);
    for (std::uint32_t copy : {0x00u, 0x10u, 0x20u})
        module_->WriteFlash(copy, BytesOf(WithSum(old)));
    const ConfigBlock block = DeviceSettingsBlock({6, 0, 1, 0, 1}, 200);
    const ConfigWriteResult device = SetDeviceSettings(port_, block, false);
    EXPECT_EQ(device.outcome, ConfigWriteOutcome::Checked);
    EXPECT_FALSE(device.rewritten);
    for (std::uint32_t copy : {0x00u, 0x10u, 0x20u})
        EXPECT_EQ(Flash(copy), BytesOf(WithSum(block))) << copy;

    const ConfigBlock channels = ChannelSettingsBlock(2, 9, {});
    EXPECT_EQ(SetChannelSettings(port_, channels, false).outcome, ConfigWriteOutcome::Checked);
    for (std::uint32_t copy : {0x00u, 0x20u, 0x40u})
        EXPECT_EQ(Flash(copy), BytesOf(WithSum(channels))) << copy;
}

// A copy garbled on the line reads back different and is written once more.
TEST_F(ConfigEndToEnd, AGarbledCopyIsWrittenOnceMore) {
    for (const bool channel : {false, true}) {
        SCOPED_TRACE(channel ? "per-channel" : "device settings");
        Restart();
        // The per-channel sequence has no write enables before its erase: 5 + 5 bytes fewer.
        StartModule({{zelmo::FaultKind::CorruptByte, kFirstCopyDataByte - (channel ? 15 : 0)}});
        const ConfigBlock block =
            channel ? ChannelSettingsBlock(1, 9, {}) : DeviceSettingsBlock({}, 7);
        const ConfigWriteResult result = channel ? SetChannelSettings(port_, block, false)
                                                 : SetDeviceSettings(port_, block, false);
        EXPECT_EQ(result.outcome, ConfigWriteOutcome::Checked);
        EXPECT_TRUE(result.rewritten);
        EXPECT_EQ(Flash(0x00), BytesOf(WithSum(block)));
    }
}

// A cell that cannot be programmed reads back different after the rewrite too: the module
// differs, and nothing is kept as written.
TEST_F(ConfigEndToEnd, ACopyThatStaysDifferentIsReportedAndChangesNothingKept) {
    for (const bool channel : {false, true}) {
        SCOPED_TRACE(channel ? "per-channel" : "device settings");
        Restart();
        StartModule({{zelmo::FaultKind::StuckByte, 0x000002}});
        const ConfigWriteResult result =
            channel ? SetChannelSettings(port_, ChannelSettingsBlock(1, 9, {}), false)
                    : SetDeviceSettings(port_, DeviceSettingsBlock({}, 7), false);
        EXPECT_EQ(result.outcome, ConfigWriteOutcome::Differs);
        EXPECT_TRUE(result.rewritten);
        EXPECT_FALSE(result.Applied());
    }
}

// The read-back's answer never comes whole: the write is not checked, which is a link failure
// with its reason, not a difference.
TEST_F(ConfigEndToEnd, AReadBackWithoutAnswerIsALinkFailure) {
    StartModule({{zelmo::FaultKind::ReadDropFrom, 1}});
    const ConfigWriteResult result = SetDeviceSettings(port_, DeviceSettingsBlock({}, 7), false);
    EXPECT_EQ(result.outcome, ConfigWriteOutcome::NotChecked);
    EXPECT_EQ(result.link.error, LinkError::TimedOut);
    EXPECT_FALSE(result.Applied());
}

TEST_F(ConfigEndToEnd, WithoutHandshakeTheWriteIsSentUnverified) {
    StartModule({{zelmo::FaultKind::CorruptByte, kFirstCopyDataByte}});
    const ConfigWriteResult result = SetDeviceSettings(port_, DeviceSettingsBlock({}, 7), true);
    EXPECT_EQ(result.outcome, ConfigWriteOutcome::SentUnverified);
    EXPECT_TRUE(result.Applied());
    EXPECT_STREQ(ConfigWriteText(result), "设置已发送（无握手，未能校验）");
}

TEST_F(ConfigEndToEnd, ErasedBlockReadsAsErased) {
    StartModule();
    EXPECT_EQ(ReadConfigBlock(port_, false).status, ConfigReadStatus::Erased);
}

TEST_F(ConfigEndToEnd, ShortConfigAnswerIsAFailedRead) {
    StartModule({{zelmo::FaultKind::ShortConfigAnswer, 0}});
    EXPECT_EQ(ReadConfigBlock(port_, false).status, ConfigReadStatus::Failed);
}

TEST_F(ConfigEndToEnd, PlayFrameIsEchoed) {
    StartModule();
    const PlayTestResult result = RunPlayTest(port_, 1, 2);
    EXPECT_EQ(result.sentText, "01 06 00 04 00 02 49 CA ");
    EXPECT_EQ(result.receivedText, "01 06 00 04 00 02 49 CA ");
    EXPECT_EQ(result.check, PlayAnswerCheck::Good);
    EXPECT_EQ(module_->PlayedSegments(), (std::vector<int>{2}));
}

TEST_F(ConfigEndToEnd, PlayFrameToAnotherAddressIsNotAnswered) {
    StartModule();
    const PlayTestResult result = RunPlayTest(port_, 7, 3);
    EXPECT_EQ(result.receivedText, "无");
    EXPECT_EQ(result.check, PlayAnswerCheck::None);
    EXPECT_TRUE(module_->PlayedSegments().empty());
}

TEST_F(ConfigEndToEnd, ABroadcastPlaysWithoutAnAnswer) {
    StartModule();
    EXPECT_EQ(RunPlayTest(port_, 0, 4).check, PlayAnswerCheck::Broadcast);
    // The module takes its line in order: the echo of the next request follows the broadcast.
    const auto next = PlayFrame(1, 5);
    ASSERT_TRUE(SendFrame(port_, next).ok());
    std::array<Byte, 8> echo{};
    ASSERT_EQ(port_.ReadComPort(echo.data(), 8), 8);
    EXPECT_EQ(echo, next);
    EXPECT_EQ(module_->PlayedSegments(), (std::vector<int>{4, 5}));
}

}  // namespace
}  // namespace pellrun
