// The play test: one Modbus "write register 4" frame that makes the module play a recording,
// and the bytes sent and received as the play test shows them.
#pragma once

#include <array>
#include <span>
#include <string>

#include "core/link/frames.h"

namespace pellrun {

class SerialPort;

inline constexpr int kFirstSegment = 1;
inline constexpr int kLastSegment = 240;

// Address and segment are sent as their low 8 bits.
std::array<Byte, 8> PlayFrame(int address, int segment);

// Each byte as "%02X " (the text ends with a blank).
std::string HexText(std::span<const Byte> bytes);

enum class PlayAnswerCheck { Good, Short, BadCrc };
inline constexpr const char* kShortAnswerMark = "应答不完整";
inline constexpr const char* kBadCrcAnswerMark = "应答校验错误";
// The mark to show beside the received bytes; empty for a good answer.
const char* PlayAnswerMark(PlayAnswerCheck check);

struct PlayTestResult {
    std::array<Byte, 8> sent{};
    std::array<Byte, 8> received{};  // zero where nothing arrived
    int receivedCount = 0;           // the read's result (-1 on a failed read)
    PlayAnswerCheck check = PlayAnswerCheck::Short;
    std::string sentText;
    std::string receivedText;
};

// Purges the port, writes the play frame and reads up to 8 answer bytes with no pause. The caller
// holds the port's exchange lock.
PlayTestResult RunPlayTest(SerialPort& port, int address, int segment);

}  // namespace pellrun
