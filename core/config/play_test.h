// The play test: one Modbus "write register 4" frame that makes the module play a recording,
// the bytes sent and received, and whether what came back is the module's echo of the request.
#pragma once

#include <array>
#include <span>
#include <string>

#include "core/link/frames.h"
#include "core/link/link_result.h"

namespace pellrun {

class SerialPort;

inline constexpr int kFirstSegment = 1;
inline constexpr int kLastSegment = 240;

// Modbus RTU addresses: 0 is a broadcast that no slave answers, 248-255 are reserved.
inline constexpr int kBroadcastAddress = 0;
inline constexpr int kFirstReservedAddress = 248;

// Reserved addresses are refused before anything is sent; an address is sent as its low 8 bits.
inline bool IsReservedAddress(int address) {
    return (address & 0xFF) >= kFirstReservedAddress;
}

// Address and segment are sent as their low 8 bits.
std::array<Byte, 8> PlayFrame(int address, int segment);

// Each byte as "%02X " (the text ends with a blank).
std::string HexText(std::span<const Byte> bytes);

enum class PlayAnswerCheck {
    Good,       // the request's echo
    Broadcast,  // sent to address 0; no answer is expected and none is read
    Reserved,   // the address is reserved in Modbus; nothing was sent
    NotSent,    // the port did not take the frame
    None,       // nothing came back
    Short,      // fewer than 8 bytes, and not an exception reply
    BadCrc,     // 8 bytes whose CRC does not match
    Exception,  // the module refused the request (function 0x86 and an exception code)
    Mismatch,   // a well-formed answer that is not the request's echo
};

inline constexpr const char* kNoAnswerText = "无";
inline constexpr const char* kNoAnswerMark = "无应答";
inline constexpr const char* kShortAnswerMark = "应答不完整";
inline constexpr const char* kBadCrcAnswerMark = "应答校验错误";
inline constexpr const char* kNotSentMark = "发送失败，请检查设备连接";
inline constexpr const char* kBroadcastMark = "已广播（无应答）";
inline constexpr const char* kReservedAddressMark = "地址 248–255 为 Modbus 保留地址，未发送";

struct PlayTestResult {
    std::array<Byte, 8> sent{};
    std::array<Byte, 8> received{};  // zero where nothing arrived
    int receivedCount = 0;           // the read's result (-1 on a failed read)
    LinkResult link;                 // the write's or the read's failure, with the OS's reason
    PlayAnswerCheck check = PlayAnswerCheck::None;
    std::string sentText;      // empty when nothing was sent
    std::string receivedText;  // the bytes that arrived, or kNoAnswerText

    // Sent, and what came back is what the request asked for (an echo, or nothing for a broadcast).
    bool Succeeded() const {
        return check == PlayAnswerCheck::Good || check == PlayAnswerCheck::Broadcast;
    }
};

// What to show beside the received bytes: empty for the echo; otherwise what came back, such as
// "模块拒绝：非法数据地址" for exception 02 or the slave, register or value that differ.
std::string PlayAnswerMark(const PlayTestResult& result);

// The Modbus exception's name, "模块拒绝：…".
std::string ModbusExceptionText(Byte code);

// Judges an answer of `count` bytes (-1: the read failed) to the play frame `sent`.
PlayAnswerCheck CheckPlayAnswer(const std::array<Byte, 8>& sent, std::span<const Byte> received,
                                int count);

// Purges the port, writes the play frame and reads up to 8 answer bytes with no pause; a broadcast
// reads nothing and a reserved address sends nothing. The caller holds the port's exchange lock.
PlayTestResult RunPlayTest(SerialPort& port, int address, int segment);

}  // namespace pellrun
