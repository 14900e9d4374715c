// The module controller against the virtual module over a real pty: each exchange runs off the
// caller's thread and ends as an event on it.
#include "ui/module_controller.h"

#include <gtest/gtest.h>

#include "core/config/dialog_mapping.h"
#include "core/link/serial_port.h"
#include "tests/support/virtual_module_fixture.h"
#include "tests/ui/window_thread.h"

namespace {

using namespace pellrun;
using namespace pellrun::ui;
using pellrun::testing::FramesIn;
using pellrun::testing::StartStrictModule;

class ModuleControllerTest : public ::testing::Test {
  protected:
    void Start(std::vector<zelmo::Fault> faults = {}) {
        module_ = StartStrictModule(std::move(faults));
        ASSERT_TRUE(module_);
        ASSERT_TRUE(port_.OpenComPort(module_->PortPath(), 115200));
    }
    void TearDown() override {
        port_.CloseComPort();
        if (module_) {
            EXPECT_TRUE(module_->Violations().empty());
            module_->Stop();
        }
    }

    SerialPort port_;
    std::unique_ptr<zelmo::VirtualModule> module_;
    pellrun::ui::testing::WindowThread window_;
};

TEST_F(ModuleControllerTest, SettingsWrittenAndReadBack) {
    Start();
    ModuleController controller(port_, window_.Poster());
    DeviceSettingsPositions positions;
    positions.relayMode = 1;
    const ConfigBlock block = DeviceSettingsBlock(positions, 23);

    std::optional<Exchanged<ConfigWriteResult>> written;
    ASSERT_TRUE(controller.WriteSettings(SettingsLayout::Device, block, false,
                                         [&](const auto& end) { written = end; }));
    EXPECT_TRUE(controller.Busy());
    EXPECT_FALSE(controller.ReadSettings(false, [](const auto&) {}));  // one at a time
    ASSERT_TRUE(window_.PumpUntil([&] { return written.has_value(); }));
    EXPECT_FALSE(written->lineBusy);
    EXPECT_EQ(written->value.outcome, ConfigWriteOutcome::Checked);
    EXPECT_TRUE(controller.RestoreFrame());
    EXPECT_FALSE(controller.Busy());

    std::optional<Exchanged<ConfigReadResult>> read;
    ASSERT_TRUE(controller.ReadSettings(false, [&](const auto& end) { read = end; }));
    ASSERT_TRUE(window_.PumpUntil([&] { return read.has_value(); }));
    ASSERT_EQ(read->value.status, ConfigReadStatus::Read);
    EXPECT_EQ(read->value.block[2], 23);
    EXPECT_EQ(DeviceSettingsPositionsOf(read->value.block).relayMode, 1);
}

TEST_F(ModuleControllerTest, APerChannelWriteLeavesNoFrameToRestore) {
    Start();
    ModuleController controller(port_, window_.Poster());
    std::optional<Exchanged<ConfigWriteResult>> written;
    controller.WriteSettings(SettingsLayout::Device, DeviceSettingsBlock({}, 1), false,
                             [&](const auto& end) { written = end; });
    ASSERT_TRUE(window_.PumpUntil([&] { return written.has_value(); }));
    ASSERT_TRUE(controller.RestoreFrame());
    written.reset();
    controller.WriteSettings(SettingsLayout::Channels, ChannelSettingsBlock(6, 1, {}), false,
                             [&](const auto& end) { written = end; });
    ASSERT_TRUE(window_.PumpUntil([&] { return written.has_value(); }));
    EXPECT_EQ(written->value.outcome, ConfigWriteOutcome::Checked);
    EXPECT_FALSE(controller.RestoreFrame());
}

// While a download holds the line nothing is sent, and the end says why.
TEST_F(ModuleControllerTest, NothingIsSentWhileAnotherExchangeHoldsTheLine) {
    Start();
    ModuleController controller(port_, window_.Poster());
    auto download = port_.LockExchange();
    std::optional<Exchanged<ConfigWriteResult>> written;
    controller.WriteSettings(SettingsLayout::Device, DeviceSettingsBlock({}, 1), false,
                             [&](const auto& end) { written = end; });
    ASSERT_TRUE(window_.PumpUntil([&] { return written.has_value(); }));
    EXPECT_TRUE(written->lineBusy);
    EXPECT_FALSE(controller.RestoreFrame());
    std::optional<Exchanged<ConfigReadResult>> read;
    controller.ReadSettings(false, [&](const auto& end) { read = end; });
    ASSERT_TRUE(window_.PumpUntil([&] { return read.has_value(); }));
    EXPECT_TRUE(read->lineBusy);
    EXPECT_EQ(read->value.status, ConfigReadStatus::Skipped);
    EXPECT_EQ(FramesIn(*module_), 0u);
}

TEST_F(ModuleControllerTest, APlayTestReportsTheEcho) {
    Start();
    ModuleController controller(port_, window_.Poster());
    std::optional<Exchanged<PlayTestResult>> played;
    controller.PlayTest(1, 3, [&](const auto& end) { played = end; });
    ASSERT_TRUE(window_.PumpUntil([&] { return played.has_value(); }));
    EXPECT_EQ(played->value.check, PlayAnswerCheck::Good);
    EXPECT_EQ(played->value.receivedCount, 8);
}

TEST_F(ModuleControllerTest, ConnectsAndAStopGivesUpASilentLine) {
    Start();
    port_.CloseComPort();
    ModuleController controller(port_, window_.Poster());
    std::optional<ConnectOutcome> outcome;
    controller.Connect({module_->PortPath(), false, false},
                       [&](const ConnectOutcome& end) { outcome = end; });
    ASSERT_TRUE(window_.PumpUntil([&] { return outcome.has_value(); }));
    EXPECT_EQ(outcome->connection.result, 1);
    EXPECT_FALSE(outcome->cancelled);
    port_.CloseComPort();
    module_->Stop();

    module_ = StartStrictModule({{zelmo::FaultKind::Silent}});
    ASSERT_TRUE(module_);
    outcome.reset();
    controller.Connect({module_->PortPath(), false, false},
                       [&](const ConnectOutcome& end) { outcome = end; });
    controller.Stop();
    ASSERT_TRUE(window_.PumpUntil([&] { return outcome.has_value(); }));
    EXPECT_TRUE(outcome->cancelled);
    EXPECT_TRUE(outcome->messages.empty());
    EXPECT_NE(outcome->connection.result, 1);
}

TEST_F(ModuleControllerTest, NoEventOutlivesTheController) {
    Start({{zelmo::FaultKind::Silent}});
    port_.CloseComPort();
    bool delivered = false;
    {
        ModuleController controller(port_, window_.Poster());
        controller.Connect({module_->PortPath(), false, false},
                           [&](const ConnectOutcome&) { delivered = true; });
    }
    // The controller waited for its thread, which posted its end: running it does nothing.
    window_.PumpUntil([] { return false; }, std::chrono::seconds(0));
    EXPECT_FALSE(delivered);
}

}  // namespace
