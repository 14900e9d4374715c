// What the two configuration dialogs show, as list positions, to block bytes and back, so the
// dialogs only move positions and check states.
#pragma once

#include <array>
#include <string>

#include "core/config/channel_layout.h"
#include "core/config/config_block.h"

namespace pellrun {

inline constexpr int kNoSelection = -1;

// The rate list's text at `position`; empty outside the list.
std::string RateTextAt(int position);
// Block byte 2 as the dialogs show it: unsigned decimal.
std::string DeviceIdText(Byte idByte);

// Device settings dialog. Yes/no lists hold "是", "否"; the relay list "自动", "可控".
struct DeviceSettingsPositions {
    int rate = kDefaultRateIndex;
    int playDoneReply = 1;  // "否"
    int rs485Preempt = 0;   // "是"
    int rs485Reply = 0;     // "是"
    int relayMode = 0;      // "自动"
    bool operator==(const DeviceSettingsPositions&) const = default;
};
inline constexpr std::array<const char*, 2> kYesNoTexts = {"是", "否"};
inline constexpr std::array<const char*, 2> kRelayModeTexts = {"自动", "可控"};

// Bytes 1 to 15 (byte 0 left 0): rate code, `idByte`, the four options, zeros.
ConfigBlock DeviceSettingsBlock(const DeviceSettingsPositions& positions, Byte idByte);
DeviceSettingsPositions DeviceSettingsPositionsOf(const ConfigBlock& block);

// Per-channel settings dialog: one channel's input and play list positions and its box.
struct ChannelPositions {
    int input = 0;  // kNoSelection: unset
    int play = 0;   // position in the list PlayListFor gives for the input mode
    bool stopOnOpen = false;
    bool operator==(const ChannelPositions&) const = default;
};
using ChannelPositionsSet = std::array<ChannelPositions, kChannelCount>;

ChannelSetting ChannelSettingOf(const ChannelPositions& positions);
ChannelPositions ChannelPositionsOf(const ChannelSetting& setting);

// Bytes 1 to 15 (byte 0 left 0): rate code, `idByte`, EncodeChannels of the twelve channels.
ConfigBlock ChannelSettingsBlock(int ratePosition, Byte idByte,
                                 const ChannelPositionsSet& channels);

struct ChannelDialogValues {
    int rate = kDefaultRateIndex;
    std::string idText = "1";
    ChannelPositionsSet channels{};
};
ChannelDialogValues ChannelDialogValuesOf(const ConfigBlock& block);

}  // namespace pellrun
