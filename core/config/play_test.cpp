#include "core/config/play_test.h"

#include <cstdio>

#include "core/link/module_commands.h"
#include "core/link/serial_port.h"

namespace pellrun {

namespace {

constexpr std::uint16_t kPlayRegister = 4;
constexpr Byte kExceptionFlag = 0x80;
constexpr int kExceptionLength = 5;  // address, function | 0x80, code, CRC

std::string Hex2(int value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", value & 0xFF);
    return text;
}

int Word(std::span<const Byte> bytes, std::size_t at) {
    return bytes[at] << 8 | bytes[at + 1];
}

bool IsExceptionReply(const std::array<Byte, 8>& sent, std::span<const Byte> received, int count) {
    return count >= kExceptionLength && received[1] == (sent[1] | kExceptionFlag) &&
           CheckCrc16(received.data(), kExceptionLength) == 0;
}

// What differs between a well-formed answer and the request, first difference first.
std::string MismatchText(const std::array<Byte, 8>& sent, std::span<const Byte> received) {
    if (received[0] != sent[0])
        return "应答来自从站 " + std::to_string(received[0]) + "，请求发往从站 " +
               std::to_string(sent[0]);
    if (received[1] != sent[1]) return "应答的功能码为 " + Hex2(received[1]) + "，应为 0x06";
    if (Word(received, 2) != Word(sent, 2))
        return "应答的寄存器为 " + std::to_string(Word(received, 2)) + "，应为 " +
               std::to_string(Word(sent, 2));
    return "应答的数值为 " + std::to_string(Word(received, 4)) + "，应为 " +
           std::to_string(Word(sent, 4));
}

}  // namespace

// Masking wraps larger values instead of refusing them: segment 257 is sent as 1.
std::array<Byte, 8> PlayFrame(int address, int segment) {
    return ModbusWriteFrame(static_cast<Byte>(address & 0xFF), kPlayRegister,
                            static_cast<std::uint16_t>(segment & 0xFF));
}

std::string HexText(std::span<const Byte> bytes) {
    std::string text;
    for (const Byte byte : bytes) {
        // Two digits, a blank and the terminating zero fill the four characters exactly.
        char group[4];
        std::snprintf(group, sizeof group, "%02X ", byte);
        text += group;
    }
    return text;
}

std::string ModbusExceptionText(Byte code) {
    struct Name {
        Byte code;
        const char* text;
    };
    static constexpr Name kNames[] = {
        {0x01, "非法功能"},         {0x02, "非法数据地址"},     {0x03, "非法数据值"},
        {0x04, "从站设备故障"},     {0x05, "已确认，正在处理"}, {0x06, "从站设备忙"},
        {0x08, "存储奇偶校验错误"}, {0x0A, "网关路径不可用"},   {0x0B, "网关目标设备无响应"},
    };
    for (const Name& name : kNames)
        if (name.code == code) return std::string("模块拒绝：") + name.text;
    return "模块拒绝：异常码 " + Hex2(code);
}

PlayAnswerCheck CheckPlayAnswer(const std::array<Byte, 8>& sent, std::span<const Byte> received,
                                int count) {
    if (count <= 0) return PlayAnswerCheck::None;
    if (IsExceptionReply(sent, received, count))
        return received[0] == sent[0] ? PlayAnswerCheck::Exception : PlayAnswerCheck::Mismatch;
    if (count < static_cast<int>(sent.size())) return PlayAnswerCheck::Short;
    if (CheckCrc16(received.data(), static_cast<int>(sent.size())) != 0)
        return PlayAnswerCheck::BadCrc;
    for (std::size_t i = 0; i < sent.size(); ++i)
        if (received[i] != sent[i]) return PlayAnswerCheck::Mismatch;
    return PlayAnswerCheck::Good;
}

std::string PlayAnswerMark(const PlayTestResult& result) {
    switch (result.check) {
        case PlayAnswerCheck::Good:
            return "";
        case PlayAnswerCheck::Broadcast:
            return kBroadcastMark;
        case PlayAnswerCheck::Reserved:
            return kReservedAddressMark;
        case PlayAnswerCheck::NotSent:
            return kNotSentMark;
        case PlayAnswerCheck::None:
            return kNoAnswerMark;
        case PlayAnswerCheck::Short:
            return kShortAnswerMark;
        case PlayAnswerCheck::BadCrc:
            return kBadCrcAnswerMark;
        case PlayAnswerCheck::Exception:
            return ModbusExceptionText(result.received[2]);
        case PlayAnswerCheck::Mismatch:
            return MismatchText(result.sent, result.received);
    }
    return "";
}

PlayTestResult RunPlayTest(SerialPort& port, int address, int segment) {
    PlayTestResult result;
    result.receivedText = kNoAnswerText;
    const int wireAddress = address & 0xFF;
    if (IsReservedAddress(address)) {
        result.check = PlayAnswerCheck::Reserved;
        return result;
    }
    result.sent = PlayFrame(address, segment);
    port.PurgeComPort();
    result.link = SendFrame(port, result.sent);
    result.sentText = HexText(result.sent);
    if (!result.link) {
        result.receivedCount = -1;
        result.check = PlayAnswerCheck::NotSent;
        return result;
    }
    if (wireAddress == kBroadcastAddress) {
        // Nothing comes back to show that the frame left; it has when the port's queue is empty.
        result.link = port.DrainOutput();
        result.check = result.link ? PlayAnswerCheck::Broadcast : PlayAnswerCheck::NotSent;
        return result;
    }
    const Transfer read =
        port.Read(result.received.data(), static_cast<int>(result.received.size()));
    result.receivedCount = read.count;
    result.link = read.link;
    if (result.receivedCount > 0)
        result.receivedText = HexText(
            std::span(result.received).first(static_cast<std::size_t>(result.receivedCount)));
    result.check = CheckPlayAnswer(result.sent, result.received, result.receivedCount);
    return result;
}

}  // namespace pellrun
