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
    EXPECT_EQ(RateTextOfBaudCode(0xFA), "115200 BPS");
    struct Unknown {
        int code;
        const char* text;
    };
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
    const char* reserved = kDeviceIdRefusedText;
    const char* invalid = kDeviceIdInvalidText;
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
        if (c.accepted) {
            EXPECT_EQ(ruling.idByte, c.idByte) << '"' << c.text << '"';
        } else {
            EXPECT_STREQ(ruling.refusalText, c.refusal) << '"' << c.text << '"';
        }
    }
}

TEST(DeviceIdRuleTest, WindowAdoptsOnlyAnId) {
    EXPECT_EQ(AdoptedDeviceId("7", 9), 7);
    EXPECT_EQ(AdoptedDeviceId(" 240 ", 9), 240);
    EXPECT_EQ(AdoptedDeviceId("300", 9), 9);
    EXPECT_EQ(AdoptedDeviceId("abc", 9), 9);
    EXPECT_EQ(AdoptedDeviceId("0", 9), 9);
}

// The answer to the read frame echoes its 8 header bytes, then block bytes 1 to 15.
TEST(ConfigAnswerTest, JudgedByItsHeaderAndItsBlock) {
    const auto frame = ConfigReadFrame();
    const auto answerWith = [&](std::initializer_list<int> header, std::vector<int> block) {
        std::array<Byte, 23> answer{};
        std::copy(frame.begin(), frame.begin() + 8, answer.begin());
        std::size_t i = 0;
        for (int b : header)
            answer[i++] = static_cast<Byte>(b);
        for (std::size_t k = 0; k < block.size(); ++k)
            answer[8 + k] = static_cast<Byte>(block[k]);
        return answer;
    };
    const std::vector<int> settings = {0xB8, 0x01, 0x00, 0x01, 0x01};

    const ConfigReadResult good = JudgeConfigAnswer(answerWith({}, settings));
    EXPECT_EQ(good.status, ConfigReadStatus::Read);
    EXPECT_EQ(good.block, Block({0, 0xB8, 0x01, 0x00, 0x01, 0x01}));

    std::array<Byte, 23> hello{};
    const char* text = "HELLO WORLD, HELLO AGAIN";
    std::copy(text, text + 23, hello.begin());
    EXPECT_EQ(JudgeConfigAnswer(hello).status, ConfigReadStatus::NotAnAnswer);
    for (int i = 0; i < 8; ++i) {
        auto bent = answerWith({}, settings);
        bent[static_cast<std::size_t>(i)] ^= 0x01;
        EXPECT_EQ(JudgeConfigAnswer(bent).status, ConfigReadStatus::NotAnAnswer) << i;
    }

    EXPECT_EQ(JudgeConfigAnswer(answerWith({}, std::vector<int>(15, 0xFF))).status,
              ConfigReadStatus::Erased);
    std::vector<int> almostErased(15, 0xFF);
    almostErased[14] = 0xFE;
    EXPECT_EQ(JudgeConfigAnswer(answerWith({}, almostErased)).status, ConfigReadStatus::Read);

    const ConfigReadResult unknownRate = JudgeConfigAnswer(answerWith({}, {0x42, 0x05}));
    ASSERT_EQ(unknownRate.status, ConfigReadStatus::Read);
    EXPECT_EQ(RateTextOfBaudCode(unknownRate.block[1]), "未知波特率 0x42");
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
