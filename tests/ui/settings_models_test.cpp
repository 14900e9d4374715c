// The two configuration dialogs' models: what 设置 writes or refuses, what a read fills in, and
// the device ID the window may adopt afterwards.
#include "ui/settings_models.h"

#include <gtest/gtest.h>

namespace {

using namespace pellrun;
using namespace pellrun::ui;

struct IdCase {
    const char* text;
    std::optional<int> written;  // none: refused
    const char* refusal;
};

const IdCase kIdCases[] = {
    {"1", 1, ""},
    {" 255 ", 255, ""},
    {"240", std::nullopt, kDeviceIdRefusedText},
    {"0", std::nullopt, kDeviceIdInvalidText},
    {"256", std::nullopt, kDeviceIdInvalidText},
    {"-1", std::nullopt, kDeviceIdInvalidText},
    {"0xF0", std::nullopt, kDeviceIdInvalidText},
    {"", std::nullopt, kDeviceIdInvalidText},
};

TEST(SettingsModelsTest, TheDeviceIdRuleDecidesWhat设置Writes) {
    for (const IdCase& c : kIdCases) {
        DeviceSettingsModel device;
        device.id.text = c.text;
        ChannelSettingsModel channels;
        channels.id.text = c.text;
        for (const WritePlan& plan : {device.PlanWrite(), channels.PlanWrite()}) {
            EXPECT_EQ(plan.block.has_value(), c.written.has_value()) << c.text;
            EXPECT_EQ(plan.refusal, c.refusal) << c.text;
            if (plan.block) {
                EXPECT_EQ((*plan.block)[2], *c.written) << c.text;
            }
        }
    }
}

TEST(SettingsModelsTest, DefaultsWriteTheFactoryBlock) {
    const WritePlan plan = DeviceSettingsModel().PlanWrite();
    ASSERT_TRUE(plan.block);
    const ConfigBlock expected = {0, 0xB8, 0x01, 0x00, 0x01, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(*plan.block, expected);
}

ConfigWriteResult Outcome(ConfigWriteOutcome outcome) {
    ConfigWriteResult result;
    result.outcome = outcome;
    return result;
}

// Only an ID that reached the module is one the window may address afterwards: a refused 240
// typed after a good write of 7 leaves 7.
TEST(SettingsModelsTest, OnlyAnAppliedWriteNamesTheWrittenId) {
    DeviceSettingsModel model;
    model.id.text = "7";
    WritePlan plan = model.PlanWrite();
    EXPECT_EQ(model.id.EndWrite(plan, Outcome(ConfigWriteOutcome::Checked)).text, kWriteDoneText);
    model.id.text = "240";
    EXPECT_FALSE(model.PlanWrite().block);
    EXPECT_TRUE(model.id.written);
    EXPECT_EQ(model.id.writtenId, 7);

    model.id.text = "9";
    plan = model.PlanWrite();
    EXPECT_NE(model.id.EndWrite(plan, Outcome(ConfigWriteOutcome::SendFailed)).text,
              kWriteDoneText);
    EXPECT_EQ(model.id.writtenId, 7);
    model.id.EndWrite(plan, Outcome(ConfigWriteOutcome::SentUnverified));
    EXPECT_EQ(model.id.writtenId, 9);
}

ConfigBlock WithSum(ConfigBlock block) {
    block[0] = BlockSum(block);
    return block;
}

TEST(SettingsModelsTest, AReadFillsTheDeviceFieldsAndAnUnknownRateShowsItsCode) {
    DeviceSettingsModel model;
    model.Fill(WithSum({0, 0x42, 17, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(model.id.text, "17");
    EXPECT_EQ(model.rate.position, kNoSelection);
    EXPECT_EQ(model.rate.unknownText, "未知波特率 0x42");
    EXPECT_EQ(model.positions.playDoneReply, 0);
    EXPECT_EQ(model.positions.relayMode, 1);
}

TEST(SettingsModelsTest, TheStopOnOpenBoxFollowsTheChannelsMode) {
    ChannelSettingsModel model;
    EXPECT_FALSE(model.Channel(0).stopOnOpenVisible);
    model.ChooseInput(0, static_cast<int>(InputMode::CloseLoop));
    EXPECT_TRUE(model.Channel(0).stopOnOpenVisible);
    EXPECT_EQ(model.PlayTexts(0).size(), PlayListFor(InputMode::CloseLoop).size());
    model.SetStopOnOpen(0, true);
    const auto noSample = PlayListFor(InputMode::CloseLoop);
    const auto at = std::find(noSample.begin(), noSample.end(), PlayControl::NoSample);
    ASSERT_NE(at, noSample.end());
    model.ChoosePlay(0, static_cast<int>(at - noSample.begin()));
    EXPECT_FALSE(model.Channel(0).stopOnOpenVisible);
    EXPECT_FALSE(model.Channel(0).positions.stopOnOpen);

    // What a read fills in comes back as the same block.
    ChannelSettingsModel written;
    written.ChooseInput(3, static_cast<int>(InputMode::OpenLoop));
    written.ChoosePlay(3, 1);
    written.SetStopOnOpen(3, true);
    written.id.text = "12";
    const WritePlan plan = written.PlanWrite();
    ASSERT_TRUE(plan.block);
    ChannelSettingsModel read;
    read.Fill(WithSum(*plan.block));
    EXPECT_EQ(read.Channel(3).positions, written.Channel(3).positions);
    EXPECT_EQ(read.id.text, "12");
    const WritePlan again = read.PlanWrite();
    ASSERT_TRUE(again.block);
    EXPECT_EQ(*again.block, *plan.block);
}

TEST(SettingsModelsTest, ReadReportsAtOpeningAndOn读取) {
    struct ReportCase {
        ConfigReadStatus status;
        ReadReport onRead;
        ReadReport atOpening;
    };
    constexpr Severity kInform = Severity::Information, kWarn = Severity::Warning;
    const ReportCase cases[] = {
        {ConfigReadStatus::Read, {true, "读取完成", kInform}, {true, ""}},
        {ConfigReadStatus::Skipped, {false, ""}, {false, ""}},
        {ConfigReadStatus::Failed,
         {false, kReadFailedText, kWarn},
         {false, "读取失败，显示的是默认值", kWarn}},
        {ConfigReadStatus::NotAnAnswer,
         {false, kReadFailedText, kWarn},
         {false, "读取失败，显示的是默认值", kWarn}},
        {ConfigReadStatus::Erased,
         {false, kNoSettingsText, kInform},
         {false, kNoSettingsText, kInform}},
        {ConfigReadStatus::Invalid,
         {false, kInvalidSettingsText, kWarn},
         {false, kInvalidSettingsText, kWarn}},
    };
    for (const ReportCase& c : cases) {
        const ReadReport onRead = ReportOfRead(c.status);
        const ReadReport atOpening = ReportOfOpeningRead(c.status);
        EXPECT_EQ(onRead.fills, c.onRead.fills);
        EXPECT_EQ(onRead.message, c.onRead.message);
        EXPECT_EQ(atOpening.fills, c.atOpening.fills);
        EXPECT_EQ(atOpening.message, c.atOpening.message);
        if (!c.onRead.message.empty()) {
            EXPECT_EQ(onRead.severity, c.onRead.severity);
        }
        if (!c.atOpening.message.empty()) {
            EXPECT_EQ(atOpening.severity, c.atOpening.severity);
        }
    }
}

// A write's end says in its box whether the operator has something to put right: a failed or
// unchecked write for a link that failed warns; a checked one, or one sent without handshake as
// chosen, informs.
TEST(SettingsModelsTest, AWritesEndWarnsWhenTheLinkOrTheModuleFailedIt) {
    const struct {
        ConfigWriteOutcome outcome;
        Severity severity;
    } cases[] = {
        {ConfigWriteOutcome::Checked, Severity::Information},
        {ConfigWriteOutcome::SentUnverified, Severity::Information},
        {ConfigWriteOutcome::Differs, Severity::Warning},
        {ConfigWriteOutcome::SendFailed, Severity::Warning},
        {ConfigWriteOutcome::NotChecked, Severity::Warning},
    };
    for (const auto& c : cases) {
        DeviceSettingsModel model;
        const Notice notice = model.id.EndWrite(model.PlanWrite(), Outcome(c.outcome));
        EXPECT_EQ(notice.text, ConfigWriteText(c.outcome));
        EXPECT_EQ(notice.severity, c.severity) << notice.text;
    }
}

}  // namespace
