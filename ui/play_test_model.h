// The model of 放音测试: the segment number the operator types, the address it goes to, and the
// bytes sent and received as the dialog shows them.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/config/play_test.h"
#include "ui/operator_texts.h"

namespace pellrun::ui {

// A whole decimal number with blanks (spaces, tabs) around it and an optional sign, or nothing.
// Beyond nine digits the value is held at 1000000000, which no range takes anyway.
std::optional<int> ParseInteger(const std::string& text);

class PlayTestModel {
  public:
    // `address`: the window's current device ID; only its low 8 bits are sent.
    explicit PlayTestModel(int address) : address_(address) {}

    int Address() const { return address_; }
    int Segment() const { return segment_; }
    // The segment as the edit shows it.
    std::string SegmentText() const { return std::to_string(segment_); }

    // The edit's text changed. A text that is no integer keeps the number and asks for one
    // ("请键入一个整数。"); a number outside 1 to 240 brings the previous one back and says the
    // range. Returns what to tell the operator, in order.
    std::vector<Text> EditSegment(const std::string& text);
    // "放音": takes the edit's text first; what to tell the operator (the integer prompt).
    std::optional<Text> TakeSegment(const std::string& text);

    // The play's end: the bytes sent and received, and what the answer was.
    void ShowResult(const PlayTestResult& result);
    const std::string& SentText() const { return sentText_; }
    const std::string& ReceivedText() const { return receivedText_; }
    const std::string& AnswerMark() const { return answerMark_; }

  private:
    int address_;
    int segment_ = kFirstSegment;
    std::string sentText_;
    std::string receivedText_;
    std::string answerMark_;
};

}  // namespace pellrun::ui
