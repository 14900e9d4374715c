// 放音测试's model: the segment the operator types and the bytes the dialog shows.
#include "ui/play_test_model.h"

#include <gtest/gtest.h>

namespace {

using namespace pellrun;
using namespace pellrun::ui;

TEST(PlayTestModelTest, ParsesWholeNumbersOnly) {
    const std::pair<const char*, std::optional<int>> cases[] = {
        {"7", 7},        {" \t12 ", 12},  {"+3", 3},           {"-4", -4},
        {"", std::nullopt}, {"  ", std::nullopt}, {"1 2", std::nullopt}, {"0x10", std::nullopt},
        {"-", std::nullopt}, {"99999999999999", 1000000000},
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

TEST(PlayTestModelTest, ShowsOnlyTheBytesThatCame) {
    PlayTestResult result;
    result.sentText = "05 06 00 04 00 03 88 4F ";
    result.received = {0x05, 0x06, 0x00, 0, 0, 0, 0, 0};

    struct Case {
        int count;
        PlayAnswerCheck check;
        const char* received;
        std::string mark;
    };
    const Case cases[] = {
        {-1, PlayAnswerCheck::Short, "", TextOf(Text::NoAnswer)},
        {0, PlayAnswerCheck::Short, "", TextOf(Text::NoAnswer)},
        {3, PlayAnswerCheck::Short, "05 06 00 ", kShortAnswerMark},
    };
    for (const Case& c : cases) {
        PlayTestModel model(5);
        result.receivedCount = c.count;
        result.check = c.check;
        model.ShowResult(result);
        EXPECT_EQ(model.SentText(), result.sentText);
        EXPECT_EQ(model.ReceivedText(), c.received) << c.count;
        EXPECT_EQ(model.AnswerMark(), c.mark) << c.count;
    }
}

}  // namespace
