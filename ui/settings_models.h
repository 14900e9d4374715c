// The models of the two configuration dialogs, 设置 (device settings) and 分路设置 (per-channel
// settings): their fields as values with the defaults of each opening, what a read fills in, and
// what 设置 writes. The dialogs show the fields and hand the operator's changes back; the window's
// module controller runs the exchanges.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "core/config/config_block.h"
#include "core/config/dialog_mapping.h"
#include "ui/operator_texts.h"

namespace pellrun::ui {

// What a configuration read comes to for the operator: whether the block fills the fields, and
// the message to show (empty: none). 读取 confirms a good read with "读取完成"; the read when a
// dialog opens says nothing then, and says a failed read left the defaults.
struct ReadReport {
    bool fills = false;
    std::string message;
    Severity severity = Severity::Information;  // the box `message` is shown in
};
ReadReport ReportOfRead(ConfigReadStatus status);
ReadReport ReportOfOpeningRead(ConfigReadStatus status);

// "设置" once the device-ID text has been judged: the block to write, or the refusal to show.
struct WritePlan {
    std::optional<ConfigBlock> block;
    Byte idByte = 0;
    std::string refusal;
};

// The device-ID text both dialogs share, and what their writes did.
struct DeviceIdField {
    std::string text = "1";
    bool written = false;  // a write was applied during this opening
    int writtenId = 0;     // the ID of the last applied write

    // The block `blockFor(idByte)` when the text passes the device-ID rule.
    template <typename BlockFor>
    WritePlan Plan(BlockFor blockFor) const {
        const DeviceIdRuling ruling = ApplyDeviceIdRule(text);
        if (!ruling.accepted) return {std::nullopt, 0, ruling.refusalText};
        return {blockFor(ruling.idByte), ruling.idByte, {}};
    }
    // The write's end: remembers the ID when the write was applied; what to tell the operator
    // (a write that failed or could not be checked for a failed link warns).
    Notice EndWrite(const WritePlan& plan, const ConfigWriteResult& result);
};

// The rate list after a read: the position (kNoSelection for a code outside the table) and the
// text the list shows when nothing is selected ("未知波特率 0x%02X").
struct RateField {
    int position = kDefaultRateIndex;
    std::string unknownText;
    void Show(Byte code);
};

class DeviceSettingsModel {
  public:
    DeviceSettingsPositions positions;
    RateField rate;
    DeviceIdField id;

    WritePlan PlanWrite() const;
    void Fill(const ConfigBlock& block);
};

// The lists of one channel of 分路设置 as the dialog shows them.
struct ChannelFields {
    ChannelPositions positions;
    bool stopOnOpenVisible = false;
};

class ChannelSettingsModel {
  public:
    ChannelSettingsModel();

    RateField rate;
    DeviceIdField id;

    const ChannelFields& Channel(int channel) const { return channels_.at(Index(channel)); }
    // The play list's texts for the channel's input mode.
    std::vector<std::string> PlayTexts(int channel) const;
    static std::vector<std::string> InputTexts();

    // The operator's choices. A new input mode starts its play list at its first item; the
    // stop-on-open box is shown while the channel loops, and hidden (and cleared) again when
    // 播放不采样 is chosen.
    void ChooseInput(int channel, int position);
    void ChoosePlay(int channel, int position);
    void SetStopOnOpen(int channel, bool checked);

    WritePlan PlanWrite() const;
    // A read: every channel, the box shown only while the channel loops with pre-empt.
    void Fill(const ConfigBlock& block);

  private:
    static std::size_t Index(int channel) { return static_cast<std::size_t>(channel); }
    std::array<ChannelFields, kChannelCount> channels_{};
};

}  // namespace pellrun::ui
