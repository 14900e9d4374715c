// The per-channel layout of block bytes 3 to 15: each of the twelve channels' input mode, play
// control and stop-on-open flag, and the conversions between settings and bytes.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace pellrun {

inline constexpr int kChannelCount = 12;

// The value is the mode's position in every input list and its nibble in the layout.
enum class InputMode : std::uint8_t {
    CloseOnce = 0,   // "闭合播放一次"
    CloseLoop = 1,   // "闭合循环播放"
    OpenOnce = 2,    // "断开播放一次"
    OpenLoop = 3,    // "断开循环播放"
    ChangeOnce = 4,  // "触点变化播放一次"
    Unset = 15,      // no choice shown
};
inline constexpr int kInputModeCount = 5;
inline constexpr std::array<const char*, kInputModeCount> kInputModeTexts = {
    "闭合播放一次", "闭合循环播放", "断开播放一次", "断开循环播放", "触点变化播放一次"};

enum class PlayControl { Queue, Preempt, NoSample };
const char* PlayControlText(PlayControl control);  // "队列播放", "抢先播放", "播放不采样"

struct ChannelSetting {
    InputMode mode = InputMode::CloseOnce;
    PlayControl play = PlayControl::Queue;
    bool stopOnOpen = false;
    bool operator==(const ChannelSetting&) const = default;
};

using ChannelSettings = std::array<ChannelSetting, kChannelCount>;  // channel 1 first
using ChannelLayout = std::array<std::uint8_t, 13>;                 // block bytes 3 to 15

bool IsLooping(InputMode mode);

// The play controls a channel in `mode` may have, in play-list order.
std::vector<PlayControl> PlayListFor(InputMode mode);

ChannelLayout EncodeChannels(const ChannelSettings& settings);
ChannelSettings DecodeChannels(const ChannelLayout& bytes);

}  // namespace pellrun
