#include "core/config/config_block.h"

#include <gtest/gtest.h>

#include "core/config/dialog_mapping.h"
#include "tests/core/config/block_bytes.h"

namespace pellrun {
namespace {

using testing::Block;

TEST(BaudTableTest, CodesBothWays) {
    const Byte codes[] = {0x70, 0xB8, 0xD0, 0xDC, 0xEE, 0xF4, 0xFA};
    const char* texts[] = {"4800 BPS",  "9600 BPS",  "14400 BPS", "19200 BPS",
                           "38400 BPS", "57600 BPS", "115200 BPS"};
    for (int i = 0; i < kRateCount; ++i) {
        EXPECT_EQ(BaudCodeOfRateText(texts[i]), codes[i]) << texts[i];
        EXPECT_EQ(RateIndexOfBaudCode(codes[i]), i) << texts[i];
    }
    for (const char* text : {"9600", "9600 bps", " 9600 BPS", ""}) {
        EXPECT_EQ(BaudCodeOfRateText(text), 0) << text;
    }
    for (const int code : {0x00, 0xFF, 0xB9}) {
        EXPECT_EQ(RateIndexOfBaudCode(static_cast<Byte>(code)), 0);
    }
}

TEST(DeviceIdRuleTest, TextsRefusedAndAccepted) {
    struct Case {
        const char* text;
        int value;
        bool accepted;
        Byte idByte;
    };
    const Case cases[] = {
        {"240", 240, false, 0},
        {"0240", 240, false, 0},
        {"+240", 240, false, 0},
        {"   240", 240, false, 0},
        {"\t240", 240, false, 0},
        {"240abc", 240, false, 0},
        {"241", 241, true, 0xF1},
        {"0xF0", 0, true, 0x00},
        {"256", 256, true, 0x00},
        {"", 0, true, 0x00},
        {"-1", -1, true, 0xFF},
        {"1", 1, true, 0x01},
        {"200", 200, true, 0xC8},
        {"abc", 0, true, 0x00},
        {"- 5", 0, true, 0x00},
        {"24 0", 24, true, 0x18},
        {"-240", -240, true, 0x10},
        {"99999999999", INT_MAX, true, 0xFF},
        {"-99999999999", INT_MIN, true, 0x00},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DeviceIdValue(c.text), c.value) << '"' << c.text << '"';
        const DeviceIdRuling ruling = ApplyDeviceIdRule(c.text);
        EXPECT_EQ(ruling.accepted, c.accepted) << '"' << c.text << '"';
        if (c.accepted) {
            EXPECT_EQ(ruling.idByte, c.idByte) << '"' << c.text << '"';
        }
    }
}

TEST(BlockSumTest, WorkedExamples) {
    // Device settings dialog defaults: 9600, ID 1, reply no, pre-empt yes, reply yes, automatic.
    EXPECT_EQ(BlockSum(Block({0, 0xB8, 0x01, 0x00, 0x01, 0x01, 0x00})), 0xBB);
    // 115200, ID 200, all four options 1: the sum wraps.
    EXPECT_EQ(BlockSum(Block({0, 0xFA, 0xC8, 1, 1, 1, 1})), 0xC6);
    // Byte 0 takes no part.
    EXPECT_EQ(BlockSum(Block({0x55, 0xFA, 0xC8, 1, 1, 1, 1})), 0xC6);
}

}  // namespace
}  // namespace pellrun
