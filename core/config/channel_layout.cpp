/*
 * Packs the settings of twelve channels into 13 bytes and unpacks them again. Three pairs of flag
 * bytes hold one bit per channel, highest bit first, and the six bytes after them hold two mode
 * nibbles each. Both directions find their positions through the same helpers, so a change to the
 * layout there reaches encoding and decoding alike. Decoding accepts any byte values and falls
 * back to defined settings.
 */
#include "core/config/channel_layout.h"

namespace pellrun {

namespace {

// Offsets inside the 13 layout bytes (block byte 3 is offset 0).
constexpr std::size_t kNoSampleBits = 1;
constexpr std::size_t kPreemptBits = 3;
constexpr std::size_t kStopOnOpenBits = 5;
constexpr std::size_t kModeNibbles = 7;

// Channel index 0 to 11: its bit in a pair of flag bytes that starts at `pair`.
struct ChannelBit {
    std::size_t byte;
    std::uint8_t mask;
};

// Channel 9 in the pair starting at 3 gives byte 4 and mask 0x40.
ChannelBit BitOf(std::size_t pair, int channel) {
    return {pair + static_cast<std::size_t>(channel / 8),
            static_cast<std::uint8_t>(0x80 >> (channel % 8))};
}

void SetBit(ChannelLayout& bytes, std::size_t pair, int channel) {
    const ChannelBit bit = BitOf(pair, channel);
    bytes[bit.byte] = static_cast<std::uint8_t>(bytes[bit.byte] | bit.mask);
}

bool HasBit(const ChannelLayout& bytes, std::size_t pair, int channel) {
    const ChannelBit bit = BitOf(pair, channel);
    return (bytes[bit.byte] & bit.mask) != 0;
}

// Even channels take the high nibble and odd ones the low: channel 5 is the low nibble of byte 9.
std::size_t NibbleByte(int channel) {
    return kModeNibbles + static_cast<std::size_t>(channel / 2);
}
int NibbleShift(int channel) {
    return channel % 2 == 0 ? 4 : 0;
}

// Values outside the five modes become 15, so the result always fits four bits.
int ModeNibble(InputMode mode) {
    const int value = static_cast<int>(mode);
    return value < kInputModeCount ? value : static_cast<int>(InputMode::Unset);
}

}  // namespace

const char* PlayControlText(PlayControl control) {
    switch (control) {
        case PlayControl::Queue:
            return "队列播放";
        case PlayControl::Preempt:
            return "抢先播放";
        case PlayControl::NoSample:
            return "播放不采样";
    }
    return "";
}

bool IsLooping(InputMode mode) {
    return mode == InputMode::CloseLoop || mode == InputMode::OpenLoop;
}

// The list is never empty and its first entry is the default that DecodeChannels uses when neither
// play flag is set.
std::vector<PlayControl> PlayListFor(InputMode mode) {
    if (IsLooping(mode)) return {PlayControl::Preempt, PlayControl::NoSample};
    return {PlayControl::Queue, PlayControl::Preempt, PlayControl::NoSample};
}

ChannelLayout EncodeChannels(const ChannelSettings& settings) {
    // Must start at zero, because flags and nibbles are only ORed in.
    ChannelLayout bytes{};
    for (int n = 0; n < kChannelCount; ++n) {
        const ChannelSetting& channel = settings[static_cast<std::size_t>(n)];
        // Queue has no flag of its own. On a looping channel, which has no Queue in its list, it
        // therefore reads back as Preempt.
        if (channel.play == PlayControl::NoSample) SetBit(bytes, kNoSampleBits, n);
        if (channel.play == PlayControl::Preempt) SetBit(bytes, kPreemptBits, n);
        if (channel.stopOnOpen) SetBit(bytes, kStopOnOpenBits, n);
        const auto nibble = static_cast<std::uint8_t>(ModeNibble(channel.mode));
        std::uint8_t& modeByte = bytes[NibbleByte(n)];
        modeByte = static_cast<std::uint8_t>(modeByte | (nibble << NibbleShift(n)));
    }
    return bytes;
}

ChannelSettings DecodeChannels(const ChannelLayout& bytes) {
    ChannelSettings settings{};
    for (int n = 0; n < kChannelCount; ++n) {
        ChannelSetting& channel = settings[static_cast<std::size_t>(n)];
        const int nibble = (bytes[NibbleByte(n)] >> NibbleShift(n)) & 0x0F;
        // The mode is settled before the play control, whose default depends on it.
        channel.mode = nibble < kInputModeCount ? static_cast<InputMode>(nibble) : InputMode::Unset;
        // If both play flags are set, NoSample wins.
        if (HasBit(bytes, kNoSampleBits, n)) {
            channel.play = PlayControl::NoSample;
        } else if (HasBit(bytes, kPreemptBits, n)) {
            channel.play = PlayControl::Preempt;
        } else {
            channel.play = PlayListFor(channel.mode).front();
        }
        channel.stopOnOpen = HasBit(bytes, kStopOnOpenBits, n);
    }
    return settings;
}

}  // namespace pellrun
