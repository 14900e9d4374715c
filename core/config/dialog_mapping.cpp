/*
 * Two pairs of functions convert dialog state to a configuration block and back, one pair for the
 * device options and one for the per-channel settings. Both put the rate code in byte 1 and the ID
 * in byte 2 but use the bytes from 3 on differently, so a block has to be read by the partner of
 * the function that built it. No state is kept between calls.
 */
#include "core/config/dialog_mapping.h"

#include <algorithm>

namespace pellrun {

namespace {

// The yes entry comes first in the list, so the stored byte is the reverse of the position: 0
// gives 1, while 1 or no selection (-1) gives 0.
Byte YesAtPositionZero(int position) {
    return position == 0 ? 1 : 0;
}
// Only 1 counts as yes; a byte of 0xFF therefore shows the second entry, just as 0 does.
int PositionOfYesByte(Byte value) {
    return value == 1 ? 0 : 1;
}

constexpr std::size_t kLayoutStart = 3;

}  // namespace

std::string RateTextAt(int position) {
    if (position < 0 || position >= kRateCount) return {};
    return kRateTexts[static_cast<std::size_t>(position)];
}

std::string DeviceIdText(Byte idByte) {
    return std::to_string(idByte);
}

ConfigBlock DeviceSettingsBlock(const DeviceSettingsPositions& positions, Byte idByte) {
    ConfigBlock block{};
    block[1] = BaudCodeOfRateText(RateTextAt(positions.rate));
    block[2] = idByte;
    block[3] = YesAtPositionZero(positions.playDoneReply);
    block[4] = YesAtPositionZero(positions.rs485Preempt);
    block[5] = YesAtPositionZero(positions.rs485Reply);
    block[6] = positions.relayMode == 1 ? 1 : 0;
    return block;
}

// Byte 2 is not returned here, because the positions hold no ID; a caller that needs it takes it
// from the block.
DeviceSettingsPositions DeviceSettingsPositionsOf(const ConfigBlock& block) {
    DeviceSettingsPositions positions;
    positions.rate = RateIndexOfBaudCode(block[1]);
    positions.playDoneReply = PositionOfYesByte(block[3]);
    positions.rs485Preempt = PositionOfYesByte(block[4]);
    positions.rs485Reply = PositionOfYesByte(block[5]);
    positions.relayMode = block[6] == 1 ? 1 : 0;
    return positions;
}

ChannelSetting ChannelSettingOf(const ChannelPositions& positions) {
    ChannelSetting setting;
    // Mode values double as list positions. kNoSelection (-1) fails the range test and becomes
    // Unset, which ChannelPositionsOf turns back into -1.
    setting.mode = positions.input >= 0 && positions.input < kInputModeCount
                       ? static_cast<InputMode>(positions.input)
                       : InputMode::Unset;
    // The play position has a meaning only within this mode's list, so the mode must be settled
    // first.
    const auto list = PlayListFor(setting.mode);
    // A play list without a selection sets neither bit, which is what queue stores.
    setting.play = positions.play >= 0 && positions.play < static_cast<int>(list.size())
                       ? list[static_cast<std::size_t>(positions.play)]
                       : PlayControl::Queue;
    setting.stopOnOpen = positions.stopOnOpen;
    return setting;
}

ChannelPositions ChannelPositionsOf(const ChannelSetting& setting) {
    ChannelPositions positions;
    positions.input =
        setting.mode == InputMode::Unset ? kNoSelection : static_cast<int>(setting.mode);
    const auto list = PlayListFor(setting.mode);
    const auto found = std::find(list.begin(), list.end(), setting.play);
    // A play control that the mode's list does not offer shows as the first entry, so converting
    // back can give a different control.
    positions.play = found == list.end() ? 0 : static_cast<int>(found - list.begin());
    positions.stopOnOpen = setting.stopOnOpen;
    return positions;
}

ConfigBlock ChannelSettingsBlock(int ratePosition, Byte idByte,
                                 const ChannelPositionsSet& channels) {
    ChannelSettings settings{};
    std::transform(channels.begin(), channels.end(), settings.begin(), ChannelSettingOf);
    const ChannelLayout layout = EncodeChannels(settings);
    ConfigBlock block{};
    block[1] = BaudCodeOfRateText(RateTextAt(ratePosition));
    block[2] = idByte;
    std::copy(layout.begin(), layout.end(), block.begin() + kLayoutStart);
    return block;
}

ChannelDialogValues ChannelDialogValuesOf(const ConfigBlock& block) {
    ChannelLayout layout{};
    // Copies up to the block's end, so the layout needs room for the block's size less 3 bytes.
    std::copy(block.begin() + kLayoutStart, block.end(), layout.begin());
    const ChannelSettings settings = DecodeChannels(layout);
    ChannelDialogValues values;
    values.rate = RateIndexOfBaudCode(block[1]);
    values.idText = DeviceIdText(block[2]);
    std::transform(settings.begin(), settings.end(), values.channels.begin(), ChannelPositionsOf);
    return values;
}

}  // namespace pellrun
