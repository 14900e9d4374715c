// 放音测试's model: the segment the operator types and the bytes the dialog shows.
#include "ui/play_test_model.h"

#include <gtest/gtest.h>

namespace {

using namespace pellrun;
using namespace pellrun::ui;

TEST(PlayTestModelTest, ParsesWholeNumbersOnly) {
    const std::pair<const char*, std::optional<int>> cases[] = {
        {"7", 7},
        {" \t12 ", 12},
        {"+3", 3},
        {"-4", -4},
        {"", std::nullopt},
        {"  ", std::nullopt},
        {"1 2", std::nullopt},
        {"0x10", std::nullopt},
        {"-", std::nullopt},
        {"99999999999999", 1000000000},
    };
    for (const auto& [text, value] : cases)
        EXPECT_EQ(ParseInteger(text), value) << '"' << text << '"';
}

TEST(PlayTestModelTest, TheSegmentStaysInRangeAndAsksForAnInteger) {
    PlayTestModel model(5);
    EXPECT_EQ(model.SegmentText(), "1");
    EXPECT_TRUE(model.EditSegment("200").empty());
    EXPECT_EQ(model.Segment(), 200);
    EXPECT_EQ(model.EditSegment("241"), std::vector<Text>{Text::SegmentOutOfRange});
    EXPECT_EQ(model.Segment(), 200);
    EXPECT_EQ(model.EditSegment("abc"), std::vector<Text>{Text::NotAnInteger});
    EXPECT_EQ(model.Segment(), 200);
    EXPECT_EQ(model.EditSegment("0"), std::vector<Text>{Text::SegmentOutOfRange});
    EXPECT_EQ(model.Segment(), 200);
    EXPECT_EQ(TextOf(Text::NotAnInteger), std::string("请键入一个整数。"));
}

// What the edit shows after each text the operator may type over "12", and what is said.
TEST(PlayTestModelTest, EachTypedTextLeavesTheSegmentInOneTo240) {
    const auto notInteger = std::vector<Text>{Text::NotAnInteger};
    const auto outOfRange = std::vector<Text>{Text::SegmentOutOfRange};
    const struct {
        const char* typed;
        const char* shown;
        std::vector<Text> told;
    } cases[] = {
        {"0", "12", outOfRange},
        {"-5", "12", outOfRange},
        {"241", "12", outOfRange},
        {"300", "12", outOfRange},
        {"1", "1", {}},
        {"240", "240", {}},
        {"05", "5", {}},
        {" 7 ", "7", {}},
        {"+9", "9", {}},
        {"99999999999", "12", outOfRange},
        {"", "12", notInteger},
        {"abc", "12", notInteger},
        {"1 2", "12", notInteger},
        {"-", "12", notInteger},
        {"12", "12", {}},
    };
    for (const auto& c : cases) {
        PlayTestModel model(1);
        ASSERT_TRUE(model.EditSegment("12").empty());
        EXPECT_EQ(model.EditSegment(c.typed), c.told) << '"' << c.typed << '"';
        EXPECT_EQ(model.SegmentText(), c.shown) << '"' << c.typed << '"';
        EXPECT_EQ(model.Segment(), std::stoi(c.shown));
    }
}

}  // namespace
