// The one rule over the main window's commands: which may run in each state, and the refusal.
#include <gtest/gtest.h>

#include <optional>

#include "ui/main_window_model.h"

namespace {

using namespace pellrun::ui;

struct RuleCase {
    const char* name;
    Command command;
    CommandState state;
    std::optional<Text> refusal;  // none: allowed
    bool silent = false;
};

CommandState Connected(int rows = 3) {
    CommandState state;
    state.connected = true;
    state.rowCount = rows;
    return state;
}
CommandState Downloading() {
    CommandState state = Connected();
    state.activity.downloading = true;
    return state;
}
CommandState Connecting() {
    CommandState state;
    state.connecting = true;
    state.rowCount = 3;
    return state;
}
CommandState Idle(int rows = 3) {
    CommandState state;
    state.rowCount = rows;
    return state;
}

const RuleCase kCases[] = {
    {"ConnectIdle", Command::DeviceConnect, Idle(), std::nullopt},
    {"ConnectWhileConnectingCancels", Command::DeviceConnect, Connecting(), std::nullopt},
    {"ConnectDuringDownload", Command::DeviceConnect, Downloading(), Text::DownloadBusy},
    {"OpenDuringDownload", Command::OpenFolder, Downloading(), Text::DownloadBusy},
    {"OpenUnconnected", Command::OpenFolder, Idle(), std::nullopt},
    {"SettingsUnconnectedShowsDefaults", Command::DeviceSet, Idle(), std::nullopt},
    {"SettingsWhileConnecting", Command::DeviceSet, Connecting(), Text::StillConnecting},
    {"SettingsDuringDownload", Command::DeviceSet, Downloading(), Text::DownloadBusy},
    {"ChannelsWhileConnecting", Command::ChannelSet, Connecting(), Text::StillConnecting},
    {"ChannelsDuringDownload", Command::ChannelSet, Downloading(), Text::DownloadBusy},
    {"PlayTestUnconnected", Command::PlayTest, Idle(), Text::NotConnected},
    {"PlayTestDuringDownload", Command::PlayTest, Downloading(), Text::DownloadBusy},
    {"PlayTestConnected", Command::PlayTest, Connected(), std::nullopt},
    {"ContentsUnconnected", Command::ModuleContents, Idle(), Text::NotConnected},
    {"ContentsDuringDownload", Command::ModuleContents, Downloading(), Text::DownloadBusy},
    {"DownloadWithoutRows", Command::Download, Connected(0), Text::NoRecordings},
    {"DownloadRowsComeBeforeTheLink", Command::Download, Idle(0), Text::NoRecordings},
    {"DownloadUnconnected", Command::Download, Idle(), Text::NotConnected},
    {"Download255Rows", Command::Download, Connected(255), std::nullopt},
    {"Download256Rows", Command::Download, Connected(256), Text::TooManyRecordings},
    {"DownloadAgainContinues", Command::Download, Downloading(), std::nullopt},
    {"DownloadWhileStopping", Command::Download,
     [] {
         CommandState state = Downloading();
         state.activity.stopping = true;
         return state;
     }(),
     Text::DownloadBusy, true},
    {"DownloadDuringFactoryRun", Command::Download,
     [] {
         CommandState state = Connected();
         state.activity.factoryRuns = true;
         return state;
     }(),
     Text::FactoryBusy},
    {"ConvertDuringDownload", Command::Convert, Downloading(), Text::DownloadBusy},
    // Files may come from any folder: an empty list still converts.
    {"ConvertWithAnEmptyList", Command::Convert, Idle(), std::nullopt},
    {"StopAlways", Command::DownloadStop, Downloading(), std::nullopt},
    {"ExitDuringDownload", Command::Exit, Downloading(), std::nullopt},
    {"AboutDuringDownload", Command::About, Downloading(), std::nullopt},
};

class CommandRuleTest : public ::testing::TestWithParam<RuleCase> {};

TEST_P(CommandRuleTest, RefusesWithItsOneText) {
    const RuleCase& c = GetParam();
    const Ruling ruling = CommandRuling(c.command, c.state);
    EXPECT_EQ(static_cast<bool>(ruling), !c.refusal.has_value());
    if (!c.refusal) return;
    EXPECT_EQ(ruling.silent, c.silent);
    if (!c.silent) {
        EXPECT_EQ(ruling.refusal, *c.refusal);
    }
}

INSTANTIATE_TEST_SUITE_P(EveryCommand, CommandRuleTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<RuleCase>& rule) {
                             return std::string(rule.param.name);
                         });

TEST(OperatorTextsTest, EveryTextIsWritten) {
    for (int i = 0; i <= static_cast<int>(Text::SegmentOutOfRange); ++i)
        EXPECT_STRNE(TextOf(static_cast<Text>(i)), "") << i;
}

}  // namespace
