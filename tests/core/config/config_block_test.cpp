/*
 * Checks the functions that build, judge and describe a 16-byte configuration block, without
 * opening a port. Byte 0 is the sum, byte 1 the rate code and byte 2 the device ID; the meaning of
 * the rest depends on which of two layouts wrote it. Test blocks come from Block, which leaves the
 * sum as given, and WithSum, which fills it in. AnswerWith wraps a block as the module would send
 * it, and JudgeConfigAnswer takes it apart again.
 */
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
    // Both arrays follow the order of the rate table, so i is also the expected rate index, and
    // they need kRateCount entries.
    for (int i = 0; i < kRateCount; ++i) {
        EXPECT_EQ(BaudCodeOfRateText(texts[i]), codes[i]) << texts[i];
        EXPECT_EQ(RateIndexOfBaudCode(codes[i]), i) << texts[i];
    }
    // The text must match exactly, unit, case and spacing included. The 0 returned for no match is
    // not a rate code itself, as the first unknown code below shows.
    for (const char* text : {"9600", "9600 bps", " 9600 BPS", ""}) {
        EXPECT_EQ(BaudCodeOfRateText(text), 0) << text;
    }
    EXPECT_EQ(RateTextOfBaudCode(0xFA), "115200 BPS");
    struct Unknown {
        int code;
        const char* text;
    };
    // 0xB9 is one above the code for 9600, so a near miss is not rounded to a known rate. The text
    // shows the code so that a reader can see what the module holds.
    for (const Unknown u : {Unknown{0x00, "未知波特率 0x00"}, Unknown{0xFF, "未知波特率 0xFF"},
                            Unknown{0xB9, "未知波特率 0xB9"}}) {
        EXPECT_EQ(RateIndexOfBaudCode(static_cast<Byte>(u.code)), -1) << u.text;
        EXPECT_EQ(RateTextOfBaudCode(static_cast<Byte>(u.code)), u.text);
    }
}

// Only whole numbers 1 to 255 but 240: 0 is the broadcast address, and a value reduced to its
// low 8 bits ("496", "-16" to 0xF0; "256" to 0) is not the ID that was typed.
TEST(DeviceIdRuleTest, TextsRefusedAndAccepted) {
    struct Case {
        const char* text;
        bool accepted;
        Byte idByte;
        const char* refusal;  // when refused
    };
    // The form of the text is judged before its value: "0240" is a plain decimal 240 and gets the
    // reserved text, while "+240" and "240abc" are invalid like other malformed input.
    const char* reserved = kDeviceIdRefusedText;
    const char* invalid = kDeviceIdInvalidText;
    // White space around the number is dropped, but not inside it, and leading zeros do not make
    // it octal. The row of eleven digits is a number too large for 32 bits, which must be refused
    // rather than wrapped.
    const Case cases[] = {
        {"1", true, 0x01, nullptr},
        {"255", true, 0xFF, nullptr},
        {"200", true, 0xC8, nullptr},
        {"241", true, 0xF1, nullptr},
        {" 7 ", true, 0x07, nullptr},
        {"\t7\r\n", true, 0x07, nullptr},
        {"007", true, 0x07, nullptr},
        {"240", false, 0, reserved},
        {"0240", false, 0, reserved},
        {"   240", false, 0, reserved},
        {"496", false, 0, invalid},
        {"-16", false, 0, invalid},
        {"256", false, 0, invalid},
        {"abc", false, 0, invalid},
        {"", false, 0, invalid},
        {"   ", false, 0, invalid},
        {"0", false, 0, invalid},
        {"-1", false, 0, invalid},
        {"+7", false, 0, invalid},
        {"+240", false, 0, invalid},
        {"240abc", false, 0, invalid},
        {"0xF0", false, 0, invalid},
        {"2 4", false, 0, invalid},
        {"7.0", false, 0, invalid},
        {"99999999999", false, 0, invalid},
        {"１２", false, 0, invalid},  // full-width digits
    };
    for (const Case& c : cases) {
        const DeviceIdRuling ruling = ApplyDeviceIdRule(c.text);
        EXPECT_EQ(ruling.accepted, c.accepted) << '"' << c.text << '"';
        // The ID byte is compared just for accepted texts and the refusal text just for refused
        // ones; the other field of the row is a filler.
        if (c.accepted) {
            EXPECT_EQ(ruling.idByte, c.idByte) << '"' << c.text << '"';
        } else {
            EXPECT_STREQ(ruling.refusalText, c.refusal) << '"' << c.text << '"';
        }
    }
}

// The second argument is the ID in use, which is kept when the text is not a number from 1 to 255.
// Here 240 is adopted, although ApplyDeviceIdRule refuses it.
TEST(DeviceIdRuleTest, WindowAdoptsOnlyAnId) {
    EXPECT_EQ(AdoptedDeviceId("7", 9), 7);
    EXPECT_EQ(AdoptedDeviceId(" 240 ", 9), 240);
    EXPECT_EQ(AdoptedDeviceId("300", 9), 9);
    EXPECT_EQ(AdoptedDeviceId("abc", 9), 9);
    EXPECT_EQ(AdoptedDeviceId("0", 9), 9);
}

using testing::WithSum;

// The answer to the read frame echoes its 8 header bytes, then the whole block, sum included.
std::array<Byte, 24> AnswerWith(const ConfigBlock& block) {
    // The header comes from the real request frame, so it stays in step with what the judge
    // compares against. The frame's remaining 16 bytes are replaced by the block, giving 8 + 16 =
    // 24.
    const auto frame = ConfigReadBackFrame();
    std::array<Byte, 24> answer{};
    std::copy(frame.begin(), frame.begin() + 8, answer.begin());
    std::copy(block.begin(), block.end(), answer.begin() + 8);
    return answer;
}

TEST(ConfigAnswerTest, JudgedByItsHeaderAndItsBlock) {
    // The sum is 0xB8 + 1 + 0 + 1 + 1 = 0xBB.
    const ConfigBlock settings = WithSum(Block({0, 0xB8, 0x01, 0x00, 0x01, 0x01}));
    const ConfigReadResult good = JudgeConfigAnswer(AnswerWith(settings));
    EXPECT_EQ(good.status, ConfigReadStatus::Read);
    EXPECT_EQ(good.block, settings);

    // Exactly 24 characters, so the length is right and the header is what gives it away.
    std::array<Byte, 24> hello{};
    const char* text = "HELLO WORLD, HELLO AGAIN";
    std::copy(text, text + 24, hello.begin());
    EXPECT_EQ(JudgeConfigAnswer(hello).status, ConfigReadStatus::NotAnAnswer);
    // Flipping one bit in any of the eight header bytes must be enough to reject the answer,
    // though the block behind it is good.
    for (std::size_t i = 0; i < 8; ++i) {
        auto bent = AnswerWith(settings);
        bent[i] ^= 0x01;
        EXPECT_EQ(JudgeConfigAnswer(bent).status, ConfigReadStatus::NotAnAnswer) << i;
    }

    // Fifteen bytes of 0xFF sum to 0xF1, not the 0xFF in byte 0, so an erased block has to be
    // recognised before its sum is judged or it would be reported as Invalid.
    ConfigBlock erased;
    erased.fill(0xFF);
    EXPECT_EQ(JudgeConfigAnswer(AnswerWith(erased)).status, ConfigReadStatus::Erased);
}

// A block the tool cannot have written (all zero, a wrong sum) is invalid, says why, and keeps
// what was read so it can be shown for what it is.
TEST(ConfigAnswerTest, BlocksTheToolCannotHaveWrittenAreInvalid) {
    struct Case {
        const char* name;
        ConfigBlock block;
        const char* why;  // empty: read
    };
    ConfigBlock almostErased;
    almostErased.fill(0xFF);
    // One byte short of erased, so the sum decides: 14 * 0xFF + 0xFE is 0xEF0, whose low byte 0xF0
    // differs from the 0xFF stored.
    almostErased[15] = 0xFE;
    // An all-zero block has a matching sum, 0 for 0, so it needs a check of its own.
    const Case cases[] = {
        {"defaults", WithSum(Block({0, 0xB8, 0x01, 0x00, 0x01, 0x01})), ""},
        {"all zero", ConfigBlock{}, "全部为 0"},
        {"wrong sum", Block({0x00, 0xB8, 0x01, 0x00, 0x01, 0x01}), "校验和为 0x00，应为 0xBB"},
        {"almost erased", almostErased, "校验和为 0xFF，应为 0xF0"},
        {"ID 240 with its sum", WithSum(Block({0, 0xB8, 240})), ""},  // the dialogs show it
    };
    for (const Case& c : cases) {
        const ConfigReadResult result = JudgeConfigAnswer(AnswerWith(c.block));
        EXPECT_EQ(result.invalidWhy, c.why) << c.name;
        // The expected status follows from the reason: an empty one means Read, any other Invalid.
        EXPECT_EQ(result.status, *c.why ? ConfigReadStatus::Invalid : ConfigReadStatus::Read)
            << c.name;
        EXPECT_EQ(result.block, c.block) << c.name;
        if (*c.why) {
            EXPECT_EQ(ConfigReadText(result), std::string("模块中的设置无效：") + c.why) << c.name;
        }
    }
}

// What no write leaves, for the CLI to call invalid; the per-channel layout has bit masks where
// the device-settings layout has options of 0 or 1.
TEST(ConfigAnswerTest, LayoutProblems) {
    struct Case {
        const char* name;
        ConfigBlock block;
        const char* channels;
        const char* device;
    };
    // Several problems are joined in one text, the sum first: 0xB8 + 0xF0 is 0x1A8, so 0xA8 was
    // due. The all-zero block gets one problem, not further ones for its rate code and ID. In the
    // options row the same bytes pass as channel masks but fail as device options.
    const Case cases[] = {
        {"ID 240", WithSum(Block({0, 0xB8, 240})), "设备ID 240 已被系统占用",
         "设备ID 240 已被系统占用"},
        {"ID 0", WithSum(Block({0, 0xB8, 0})), "设备ID 为 0", "设备ID 为 0"},
        {"rate code", WithSum(Block({0, 0x42, 5})), "波特率代码 0x42 不在表中",
         "波特率代码 0x42 不在表中"},
        {"options", WithSum(Block({0, 0xB8, 1, 2, 1, 1, 7})), "",
         "第 3 字节为 0x02（应为 0 或 1）；第 6 字节为 0x07（应为 0 或 1）"},
        {"all zero", ConfigBlock{}, "全部为 0", "全部为 0"},
        {"sum and ID", Block({0, 0xB8, 240}), "校验和为 0x00，应为 0xA8；设备ID 240 已被系统占用",
         "校验和为 0x00，应为 0xA8；设备ID 240 已被系统占用"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ChannelSettingsProblems(c.block), c.channels) << c.name;
        EXPECT_EQ(DeviceSettingsProblems(c.block), c.device) << c.name;
    }
}

// SentUnverified and NotChecked have texts apart from success and from a difference, so a user is
// not told more than the read-back showed.
TEST(ConfigWriteTextTest, EachOutcomeHasItsText) {
    EXPECT_STREQ(ConfigWriteText(ConfigWriteOutcome::Checked), "设置完成");
    EXPECT_STREQ(ConfigWriteText(ConfigWriteOutcome::SentUnverified),
                 "设置已发送（无握手，未能校验）");
    EXPECT_STREQ(ConfigWriteText(ConfigWriteOutcome::SendFailed), "设置失败，请检查设备连接");
    EXPECT_STREQ(ConfigWriteText(ConfigWriteOutcome::NotChecked), kWriteNotCheckedText);
    EXPECT_STREQ(ConfigWriteText(ConfigWriteOutcome::Differs),
                 "设置失败：模块中的设置与写入的不一致");
}

// The sum keeps the low 8 bits: 0xFA + 0xC8 + 4 is 0x1C6, stored as 0xC6. Because byte 0 is left
// out, WithSum can be applied to a block that already holds a sum.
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
