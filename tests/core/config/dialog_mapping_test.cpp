/*
 * Checks the mapping between positions chosen in the settings dialogs and the bytes of a
 * ConfigBlock, in both directions. Going out, positions and an ID byte become a block, and WithSum
 * supplies byte 0 as the low 8 bits of the sum of the other bytes. Coming back, a block becomes
 * list positions and ID text. The tables hold literal expected bytes, and the last tests chain
 * both directions to show what survives a read followed by a set.
 */
#include "core/config/dialog_mapping.h"

#include <gtest/gtest.h>

#include "tests/core/config/block_bytes.h"

namespace pellrun {
namespace {

using testing::Block;
using testing::WithSum;

TEST(DeviceSettingsMappingTest, PositionsToBytes) {
    struct Case {
        DeviceSettingsPositions positions;
        Byte idByte;
        ConfigBlock block;
    };
    // The option lists do not share one polarity: position 0 gives byte value 1 in the first three
    // lists but 0 in the last one. In the second case FA + C8 + 1 + 1 + 1 + 1 is 1C6, so byte 0 is
    // C6.
    const Case cases[] = {
        // The dialog's defaults give the worked block BB B8 01 00 01 01 00 ...
        {{}, 1, Block({0xBB, 0xB8, 0x01, 0x00, 0x01, 0x01, 0x00})},
        {{6, 0, 0, 0, 1}, 200, Block({0xC6, 0xFA, 0xC8, 1, 1, 1, 1})},
        {{0, 1, 1, 1, 0}, 0, Block({0x70, 0x70, 0, 0, 0, 0, 0})},
        // No selection (-1): the rate text is empty, so byte 1 stays 0; options read as
        // "否"/"自动".
        {{kNoSelection, kNoSelection, kNoSelection, kNoSelection, kNoSelection},
         7,
         Block({0x07, 0x00, 0x07, 0, 0, 0, 0})},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WithSum(DeviceSettingsBlock(c.positions, c.idByte)), c.block);
    }
}

TEST(DeviceSettingsMappingTest, BytesToPositions) {
    struct Case {
        ConfigBlock block;
        DeviceSettingsPositions positions;
        std::string idText;
    };
    // Byte 0 is 0 here although the other bytes do not add up to 0, so reading must not depend on
    // a correct sum.
    const Case cases[] = {
        {Block({0, 0xB8, 0x01, 0x00, 0x01, 0x01, 0x00}), {}, "1"},
        {Block({0, 0xFA, 0xC8, 1, 1, 1, 1}), {6, 0, 0, 0, 1}, "200"},
        // Only 1 means "是" / "可控"; 0x02 and 0x00 do not. A code outside the table is no rate.
        {Block({0, 0xFF, 0xFF, 0x02, 0x00, 0x02, 0x02}), {-1, 1, 1, 1, 0}, "255"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DeviceSettingsPositionsOf(c.block), c.positions);
        EXPECT_EQ(DeviceIdText(c.block[2]), c.idText);
    }
}

// Builds a set from channel numbers that count from 1, while the array counts from 0. A number
// must lie between 1 and the size of the set. Channels not named keep the default positions, and a
// repeated number keeps its last entry.
ChannelPositionsSet Channels(std::initializer_list<std::pair<int, ChannelPositions>> channels) {
    ChannelPositionsSet set{};
    for (auto [n, positions] : channels)
        set[static_cast<std::size_t>(n - 1)] = positions;
    return set;
}

TEST(ChannelSettingsMappingTest, WorkedFirstCopies) {
    struct Case {
        const char* name;
        int rate;
        Byte idByte;
        ChannelPositionsSet channels;
        std::array<Byte, 24> firstCopy;
    };
    const Case cases[] = {
        {"dialog defaults",
         kDefaultRateIndex,
         1,
         ChannelPositionsSet{},
         {0xC0, 0x06, 0x18, 0x03, 0x02, 0x00, 0x00, 0x00, 0xB9, 0xB8, 0x01, 0x00,
          0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
        {"115200, ID 5, channel 1 looping with pre-empt and stop",
         6,
         5,
         Channels({{1, {1, 0, true}}}),
         {0xC0, 0x06, 0x18, 0x03, 0x02, 0x00, 0x00, 0x00, 0x0F, 0xFA, 0x05, 0x00,
          0x00, 0x00, 0x80, 0x00, 0x80, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00}},
    };
    for (const Case& c : cases) {
        // The sum must be in place before the frame is built, because it is sent at frame index 8,
        // right after the eight header bytes. In the second case FA + 05 + 80 + 80 + 10 is 20F, so
        // that byte is 0F.
        const ConfigBlock block = WithSum(ChannelSettingsBlock(c.rate, c.idByte, c.channels));
        EXPECT_EQ(ConfigWriteFrame(block, 0x00), c.firstCopy) << c.name;
    }
}

TEST(ChannelSettingsMappingTest, PlayPositionIsReadByTheInputMode) {
    struct Case {
        ChannelPositions positions;
        ChannelSetting setting;
    };
    using enum InputMode;
    using enum PlayControl;
    // The same play position means different things under different input modes. Position 0 is
    // Queue under CloseOnce but Preempt under CloseLoop, and position 1 is Preempt under CloseOnce
    // but NoSample under OpenLoop.
    const Case cases[] = {
        {{0, 0, false}, {CloseOnce, Queue, false}},
        {{0, 1, false}, {CloseOnce, Preempt, false}},
        {{4, 2, true}, {ChangeOnce, NoSample, true}},
        {{1, 0, true}, {CloseLoop, Preempt, true}},
        {{3, 1, false}, {OpenLoop, NoSample, false}},
        {{kNoSelection, 2, false}, {Unset, NoSample, false}},
        // A play list without a selection sets neither bit.
        {{0, kNoSelection, false}, {CloseOnce, Queue, false}},
        {{1, kNoSelection, false}, {CloseLoop, Queue, false}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChannelSettingOf(c.positions), c.setting);
}

TEST(ChannelSettingsMappingTest, ErasedBlockReadsAsTheDialogShowsIt) {
    ConfigBlock erased;
    erased.fill(0xFF);
    const ChannelDialogValues values = ChannelDialogValuesOf(erased);
    EXPECT_EQ(values.rate, -1);  // 0xFF is no rate of the table
    EXPECT_EQ(values.idText, "255");
    for (const ChannelPositions& channel : values.channels) {
        EXPECT_EQ(channel, (ChannelPositions{kNoSelection, 2, true}));  // "播放不采样"
    }
    // An erased block does not survive the round trip. Rate -1 has no code, so byte 1 becomes 0,
    // and bytes 3, 6 and 7 and the low halves of bytes 5 and 9 also come back as 0.
    const ConfigBlock again = ChannelSettingsBlock(values.rate, 0xFF, values.channels);
    EXPECT_EQ(again, Block({0, 0x00, 0xFF, 0x00, 0xFF, 0xF0, 0x00, 0x00, 0xFF, 0xF0, 0xFF, 0xFF,
                            0xFF, 0xFF, 0xFF, 0xFF}));
}

// The ID travels as text: 0x2A is shown as "42", and ApplyDeviceIdRule turns it back into the
// byte. The sum stays 0 on both sides because WithSum is not applied here.
TEST(ChannelSettingsMappingTest, ReadThenSetSendsTheSameBytes) {
    const ConfigBlock read = Block({0, 0xDC, 0x2A, 0x00, 0x80, 0x20, 0x53, 0x40, 0x81, 0x10, 0x13,
                                    0x24, 0x0F, 0x31, 0x4F, 0xF2});
    const ChannelDialogValues values = ChannelDialogValuesOf(read);
    const DeviceIdRuling id = ApplyDeviceIdRule(values.idText);
    ASSERT_TRUE(id.accepted);
    EXPECT_EQ(ChannelSettingsBlock(values.rate, id.idByte, values.channels), read);
}

TEST(ChannelSettingsMappingTest, ReadIdByte240IsShownAndThenRefused) {
    const ChannelDialogValues values = ChannelDialogValuesOf(Block({0, 0xB8, 0xF0}));
    EXPECT_EQ(values.idText, "240");
    EXPECT_FALSE(ApplyDeviceIdRule(values.idText).accepted);
}

}  // namespace
}  // namespace pellrun
