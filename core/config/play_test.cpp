/*
 * Builds the play frame, exchanges it with the module and grades the answer, keeping both
 * directions as bytes and as hex text.
 */
#include "core/config/play_test.h"

#include <cstdio>

#include "core/link/serial_port.h"

namespace pellrun {

namespace {
constexpr std::uint16_t kPlayRegister = 4;
}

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

const char* PlayAnswerMark(PlayAnswerCheck check) {
    switch (check) {
        case PlayAnswerCheck::Good:
            return "";
        case PlayAnswerCheck::Short:
            return kShortAnswerMark;
        case PlayAnswerCheck::BadCrc:
            return kBadCrcAnswerMark;
    }
    return "";
}

PlayTestResult RunPlayTest(SerialPort& port, int address, int segment) {
    PlayTestResult result;
    result.sent = PlayFrame(address, segment);
    port.PurgeComPort();
    SendFrame(port, result.sent);
    result.sentText = HexText(result.sent);
    result.receivedCount =
        port.ReadComPort(result.received.data(), static_cast<int>(result.received.size()));
    // Formats all eight bytes, so a short answer shows 00 for the ones that never came;
    // `receivedCount` tells them apart.
    result.receivedText = HexText(result.received);
    // Length is tested before the CRC, which would otherwise run over padding zeros. A failed read
    // (-1) also ends up as Short.
    if (result.receivedCount < static_cast<int>(result.received.size())) {
        result.check = PlayAnswerCheck::Short;
    } else if (CheckCrc16(result.received.data(), static_cast<int>(result.received.size())) != 0) {
        result.check = PlayAnswerCheck::BadCrc;
    } else {
        result.check = PlayAnswerCheck::Good;
    }
    return result;
}

}  // namespace pellrun
