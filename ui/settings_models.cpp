#include "ui/settings_models.h"

#include "ui/operator_texts.h"

namespace pellrun::ui {

namespace {

InputMode ModeAt(int inputPosition) {
    return ChannelSettingOf({inputPosition, 0, false}).mode;
}

}  // namespace

ReadReport ReportOfRead(ConfigReadStatus status) {
    switch (status) {
        case ConfigReadStatus::Read:
            return {true, TextOf(Text::ReadDone), Severity::Information};
        case ConfigReadStatus::Skipped:
            return {};
        case ConfigReadStatus::Erased:  // a new module: nothing is wrong
            return {false, kNoSettingsText, Severity::Information};
        case ConfigReadStatus::Invalid:
            return {false, kInvalidSettingsText, Severity::Warning};
        case ConfigReadStatus::Failed:
        case ConfigReadStatus::NotAnAnswer:
            break;
    }
    return {false, kReadFailedText, Severity::Warning};
}

ReadReport ReportOfOpeningRead(ConfigReadStatus status) {
    if (status == ConfigReadStatus::Read) return {true, {}};
    if (status == ConfigReadStatus::Failed || status == ConfigReadStatus::NotAnAnswer)
        return {false, TextOf(Text::OpeningReadFailed), KindOf(Text::OpeningReadFailed)};
    return ReportOfRead(status);
}

Notice DeviceIdField::EndWrite(const WritePlan& plan, const ConfigWriteResult& result) {
    if (result.Applied()) {
        written = true;
        writtenId = plan.idByte;
    }
    const bool fine = result.outcome == ConfigWriteOutcome::Checked ||
                      result.outcome == ConfigWriteOutcome::SentUnverified;  // 无握手, as chosen
    return {ConfigWriteText(result), fine ? Severity::Information : Severity::Warning};
}

void RateField::Show(Byte code) {
    position = RateIndexOfBaudCode(code);
    unknownText = RateTextOfBaudCode(code);
}

WritePlan DeviceSettingsModel::PlanWrite() const {
    return id.Plan([this](Byte idByte) { return DeviceSettingsBlock(positions, idByte); });
}

void DeviceSettingsModel::Fill(const ConfigBlock& block) {
    positions = DeviceSettingsPositionsOf(block);
    rate.Show(block[1]);
    positions.rate = rate.position;
    id.text = DeviceIdText(block[2]);
}

ChannelSettingsModel::ChannelSettingsModel() = default;

std::vector<std::string> ChannelSettingsModel::PlayTexts(int channel) const {
    std::vector<std::string> texts;
    for (PlayControl control : PlayListFor(ModeAt(Channel(channel).positions.input)))
        texts.emplace_back(PlayControlText(control));
    return texts;
}

std::vector<std::string> ChannelSettingsModel::InputTexts() {
    return {kInputModeTexts.begin(), kInputModeTexts.end()};
}

void ChannelSettingsModel::ChooseInput(int channel, int position) {
    ChannelFields& fields = channels_.at(Index(channel));
    fields.positions.input = position;
    fields.positions.play = 0;
    fields.stopOnOpenVisible = IsLooping(ModeAt(position));
}

void ChannelSettingsModel::ChoosePlay(int channel, int position) {
    ChannelFields& fields = channels_.at(Index(channel));
    fields.positions.play = position;
    const ChannelSetting setting = ChannelSettingOf(fields.positions);
    if (!IsLooping(setting.mode)) return;
    fields.stopOnOpenVisible = setting.play != PlayControl::NoSample;
    if (!fields.stopOnOpenVisible) fields.positions.stopOnOpen = false;
}

void ChannelSettingsModel::SetStopOnOpen(int channel, bool checked) {
    channels_.at(Index(channel)).positions.stopOnOpen = checked;
}

WritePlan ChannelSettingsModel::PlanWrite() const {
    ChannelPositionsSet positions{};
    for (int channel = 0; channel < kChannelCount; ++channel)
        positions.at(Index(channel)) = Channel(channel).positions;
    return id.Plan(
        [&](Byte idByte) { return ChannelSettingsBlock(rate.position, idByte, positions); });
}

void ChannelSettingsModel::Fill(const ConfigBlock& block) {
    const ChannelDialogValues values = ChannelDialogValuesOf(block);
    rate.Show(block[1]);
    for (int channel = 0; channel < kChannelCount; ++channel) {
        ChannelFields& fields = channels_.at(Index(channel));
        fields.positions = values.channels.at(Index(channel));
        const ChannelSetting setting = ChannelSettingOf(fields.positions);
        fields.stopOnOpenVisible = IsLooping(setting.mode) && setting.play == PlayControl::Preempt;
    }
    id.text = values.idText;
}

}  // namespace pellrun::ui
