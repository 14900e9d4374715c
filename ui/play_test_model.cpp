#include "ui/play_test_model.h"

#include <algorithm>

namespace pellrun::ui {

namespace {

constexpr long long kLargeNumber = 1000000000;

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

}  // namespace

std::optional<int> ParseInteger(const std::string& text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && IsBlank(text[begin]))
        ++begin;
    while (end > begin && IsBlank(text[end - 1]))
        --end;
    bool negative = false;
    if (begin < end && (text[begin] == '-' || text[begin] == '+')) {
        negative = text[begin] == '-';
        ++begin;
    }
    if (begin == end) return std::nullopt;
    long long value = 0;
    for (std::size_t i = begin; i < end; ++i) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        value = std::min<long long>(value * 10 + (text[i] - '0'), kLargeNumber);
    }
    return static_cast<int>(negative ? -value : value);
}

std::optional<Text> PlayTestModel::TakeSegment(const std::string& text) {
    const std::optional<int> value = ParseInteger(text);
    if (!value) return Text::NotAnInteger;
    segment_ = *value;
    return std::nullopt;
}

std::vector<Text> PlayTestModel::EditSegment(const std::string& text) {
    std::vector<Text> told;
    const int previous = segment_;
    if (const std::optional<Text> prompt = TakeSegment(text)) told.push_back(*prompt);
    if (segment_ < kFirstSegment || segment_ > kLastSegment) {
        segment_ = std::clamp(previous, kFirstSegment, kLastSegment);
        told.push_back(Text::SegmentOutOfRange);
    }
    return told;
}

void PlayTestModel::ShowResult(const PlayTestResult& result) {
    sentText_ = result.sentText;
    receivedText_ = result.receivedText;
    answerMark_ = PlayAnswerMark(result);
}

}  // namespace pellrun::ui
