/*
 * Checks how the settings of twelve input channels are packed into the thirteen bytes that follow
 * the block's sum, rate and ID, and how they are unpacked again. Expected bytes are written out by
 * hand through Layout, and settings through With. The worked examples include bytes that decode to
 * a setting whose own encoding differs from them. The round-trip tests take their settings from
 * ReachableSettings, because a looping mode with Queue can be encoded but comes back as Preempt.
 */
#include "core/config/channel_layout.h"

#include <gtest/gtest.h>

#include <set>

namespace pellrun {
namespace {

using enum InputMode;
using enum PlayControl;

// Layout bytes by block byte number (3 to 15).
ChannelLayout Layout(std::initializer_list<std::pair<int, int>> blockBytes) {
    // Bytes not listed stay 0, so a table row names just the ones that matter. Block byte 10, for
    // example, lands at index 7.
    ChannelLayout bytes{};
    for (auto [k, value] : blockBytes)
        bytes[static_cast<std::size_t>(k - 3)] = static_cast<std::uint8_t>(value);
    return bytes;
}

// Channels are numbered from 1 here, so channel 12 goes to index 11. Those not listed keep the
// default setting, which encodes to zero bits.
ChannelSettings With(std::initializer_list<std::pair<int, ChannelSetting>> channels) {
    ChannelSettings settings{};
    for (auto [n, setting] : channels)
        settings[static_cast<std::size_t>(n - 1)] = setting;
    return settings;
}

// The lists are compared in order as well as content. A position means different things in the two
// lists: position 1 is Preempt for ChangeOnce but NoSample for OpenLoop.
TEST(PlayListForTest, QueueIsNeverOfferedWithALoopingMode) {
    using List = std::vector<PlayControl>;
    for (InputMode mode : {CloseOnce, OpenOnce, ChangeOnce, Unset}) {
        EXPECT_FALSE(IsLooping(mode));
        EXPECT_EQ(PlayListFor(mode), (List{Queue, Preempt, NoSample}));
    }
    for (InputMode mode : {CloseLoop, OpenLoop}) {
        EXPECT_TRUE(IsLooping(mode));
        EXPECT_EQ(PlayListFor(mode), (List{Preempt, NoSample}));
    }
}

TEST(EncodeChannelsTest, WorkedExamples) {
    struct Case {
        const char* name;
        ChannelSettings settings;
        ChannelLayout bytes;
    };
    // Bytes 4 and 5 hold the no-sample bits, 6 and 7 pre-empt, 8 and 9 stop. Bits run from the
    // top: channel 1 is 0x80 and channel 8 is 0x01 of a pair's first byte, channel 9 is 0x80 of
    // its second. Bytes 10 to 15 hold one mode nibble per channel, odd channels in the high half,
    // so channel 9 at OpenLoop (3) and channel 10 at OpenOnce (2) make byte 14 0x32.
    const Case cases[] = {
        {"all defaults", ChannelSettings{}, ChannelLayout{}},
        {"channel 1 looping, no-sample, stop", With({{1, {CloseLoop, NoSample, true}}}),
         Layout({{4, 0x80}, {8, 0x80}, {10, 0x10}})},
        {"channel 12 contact change, pre-empt", With({{12, {ChangeOnce, Preempt, false}}}),
         Layout({{7, 0x10}, {15, 0x04}})},
        {"channels 9 and 10",
         With({{9, {OpenLoop, Preempt, false}}, {10, {OpenOnce, Queue, false}}}),
         Layout({{7, 0x80}, {14, 0x32}})},
        {"channel 8 and channel 9 bits",
         With({{8, {CloseOnce, NoSample, true}}, {9, {CloseOnce, NoSample, true}}}),
         Layout({{4, 0x01}, {5, 0x80}, {8, 0x01}, {9, 0x80}})},
        {"looping with queue gets neither bit", With({{2, {CloseLoop, Queue, false}}}),
         Layout({{10, 0x01}})},
        {"unset mode is nibble 15", With({{3, {Unset, Queue, false}}}), Layout({{11, 0xF0}})},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EncodeChannels(c.settings), c.bytes) << c.name;
}

TEST(DecodeChannelsTest, WorkedExamples) {
    struct Case {
        const char* name;
        ChannelLayout bytes;
        int channel;
        ChannelSetting decoded;
        // Differs from `bytes` where the input is not in the form the encoder writes.
        ChannelLayout encodedBack;
    };
    // In the first row channel 1 has mode nibble 1 and no play bit. A looping mode cannot queue,
    // so it decodes as Preempt, and encoding then adds the pre-empt bit, 0x80 in byte 6.
    const Case cases[] = {
        {"looping with neither bit decodes as pre-empt",
         Layout({{10, 0x10}}),
         1,
         {CloseLoop, Preempt, false},
         Layout({{6, 0x80}, {10, 0x10}})},
        {"both bits: no-sample wins",
         Layout({{4, 0x40}, {6, 0x40}}),
         2,
         {CloseOnce, NoSample, false},
         Layout({{4, 0x40}})},
        {"stop bit on a mode that is not looping is kept",
         Layout({{9, 0x10}, {15, 0x04}}),
         12,
         {ChangeOnce, Queue, true},
         Layout({{9, 0x10}, {15, 0x04}})},
        {"nibble 5 is unset, written back as 15",
         Layout({{10, 0x50}}),
         1,
         {Unset, Queue, false},
         Layout({{10, 0xF0}})},
        {"byte 3 and the spare low bits are ignored",
         Layout({{3, 0xFF}, {5, 0x0F}, {7, 0x0F}, {9, 0x0F}}),
         9,
         {CloseOnce, Queue, false},
         ChannelLayout{}},
    };
    for (const Case& c : cases) {
        const ChannelSettings settings = DecodeChannels(c.bytes);
        // One channel is compared as a setting; the bytes encoded on the next line cover the other
        // eleven too.
        EXPECT_EQ(settings[static_cast<std::size_t>(c.channel - 1)], c.decoded) << c.name;
        EXPECT_EQ(EncodeChannels(settings), c.encodedBack) << c.name;
    }
}

TEST(DecodeChannelsTest, ErasedBlock) {
    ChannelLayout erased;
    erased.fill(0xFF);
    const ChannelSettings settings = DecodeChannels(erased);
    for (const ChannelSetting& channel : settings) {
        EXPECT_EQ(channel, (ChannelSetting{Unset, NoSample, true}));
    }
    // Byte 3 and the low halves of bytes 5 and 9 are spare and come back as 0. Bytes 6 and 7 are 0
    // because no-sample won over pre-empt. Nibble 15 is how Unset is written, so the mode bytes
    // stay 0xFF.
    EXPECT_EQ(EncodeChannels(settings), (ChannelLayout{0x00, 0xFF, 0xF0, 0x00, 0x00, 0xFF, 0xF0,
                                                       0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
}

// Every setting a channel can reach: each mode (unset too), each play control its list offers,
// each stop flag.
std::vector<ChannelSetting> ReachableSettings() {
    std::vector<ChannelSetting> all;
    for (InputMode mode : {CloseOnce, CloseLoop, OpenOnce, OpenLoop, ChangeOnce, Unset}) {
        for (PlayControl play : PlayListFor(mode)) {
            for (bool stop : {false, true})
                all.push_back({mode, play, stop});
        }
    }
    return all;
}

TEST(ChannelRoundTripTest, EveryReachableSettingOnEveryChannel) {
    const auto reachable = ReachableSettings();
    // Four modes with three play controls and two looping ones with two make 16 pairs, times two
    // stop flags.
    ASSERT_EQ(reachable.size(), 32u);
    // Each channel in turn takes every setting while the others take shifted ones, so every
    // setting meets every position and its neighbours.
    for (std::size_t shift = 0; shift < reachable.size(); ++shift) {
        ChannelSettings settings{};
        for (std::size_t n = 0; n < settings.size(); ++n) {
            // Neighbouring channels are 5 entries apart in the list, so the twelve channels hold
            // twelve different settings at each shift.
            settings[n] = reachable[(shift + n * 5) % reachable.size()];
        }
        const ChannelLayout bytes = EncodeChannels(settings);
        EXPECT_EQ(DecodeChannels(bytes), settings) << shift;
        EXPECT_EQ(EncodeChannels(DecodeChannels(bytes)), bytes) << shift;
    }
}

TEST(ChannelRoundTripTest, EncodedBytesOfEachChannelDecodeAndEncodeBack) {
    // The bytes the encoder can produce are the combinations of each channel's own bits; check
    // each channel's reachable bits against every other channel's, in pairs.
    const auto reachable = ReachableSettings();
    for (int a = 0; a < kChannelCount; ++a) {
        for (int b = a + 1; b < kChannelCount; ++b) {
            for (const ChannelSetting& sa : reachable) {
                for (const ChannelSetting& sb : reachable) {
                    ChannelSettings settings{};
                    settings[static_cast<std::size_t>(a)] = sa;
                    settings[static_cast<std::size_t>(b)] = sb;
                    const ChannelLayout bytes = EncodeChannels(settings);
                    ASSERT_EQ(EncodeChannels(DecodeChannels(bytes)), bytes);
                    // The byte comparison alone would pass if two settings shared one encoding;
                    // comparing the settings catches that.
                    ASSERT_EQ(DecodeChannels(bytes), settings);
                }
            }
        }
    }
}

}  // namespace
}  // namespace pellrun
