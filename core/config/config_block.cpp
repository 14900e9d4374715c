#include "core/config/config_block.h"

#include <algorithm>
#include <climits>
#include <span>

#include "core/config/last_config_frame.h"
#include "core/link/serial_port.h"

namespace pellrun {

namespace {

constexpr std::uint32_t kBlockAddress = 0x000000;
constexpr int kCopies = 3;
constexpr Byte kDeviceSettingsCopySpacing = 0x10;
constexpr Byte kChannelSettingsCopySpacing = 0x20;
constexpr int kReadAnswerSize = 23;
constexpr int kAnswerOffset = 7;  // block byte k is answer byte 7 + k

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Sends the write enable and the three copies of `block`, `spacing` bytes apart, with no pause.
// Returns the first copy's frame.
std::array<Byte, 24> SendCopies(SerialPort& port, ConfigBlock block, Byte spacing) {
    block[0] = BlockSum(block);
    std::array<Byte, 24> first{};
    for (int k = 0; k < kCopies; ++k) {
        const auto frame = ConfigWriteFrame(block, static_cast<Byte>(k * spacing));
        SendWriteEnable(port);
        SendFrame(port, frame);
        if (k == 0) first = frame;
    }
    return first;
}

}  // namespace

Byte BaudCodeOfRateText(const std::string& text) {
    for (int i = 0; i < kRateCount; ++i) {
        if (text == kRateTexts[i]) return kBaudCodes[i];
    }
    return 0;
}

int RateIndexOfBaudCode(Byte code) {
    const auto found = std::find(kBaudCodes.begin(), kBaudCodes.end(), code);
    return found == kBaudCodes.end() ? 0 : static_cast<int>(found - kBaudCodes.begin());
}

int DeviceIdValue(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && IsBlank(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    long long value = 0;
    for (; i < text.size() && IsDigit(text[i]); ++i) {
        value = std::min(value * 10 + (text[i] - '0'), static_cast<long long>(INT_MAX) + 1);
    }
    if (negative) value = -value;
    return static_cast<int>(
        std::clamp(value, static_cast<long long>(INT_MIN), static_cast<long long>(INT_MAX)));
}

DeviceIdRuling ApplyDeviceIdRule(const std::string& text) {
    const int value = DeviceIdValue(text);
    if (value == kReservedDeviceId) return {};
    return {true, static_cast<Byte>(value & 0xFF)};
}

Byte BlockSum(const ConfigBlock& block) {
    return Sum8(std::span(block).subspan(1));
}

std::array<Byte, 24> ConfigWriteFrame(const ConfigBlock& block, Byte addressLow) {
    return PageProgramFrame(kBlockAddress + addressLow, std::span<const Byte, 16>(block));
}

bool WriteDeviceSettingsBlock(SerialPort& port, ConfigBlock block) {
    port.TakeWriteFailure();
    SendFrame(port, ModeFrame(kModeWrite));
    port.Pause(50);
    SendWriteEnable(port);
    port.Pause(50);
    SendWriteEnable(port);
    port.Pause(50);
    EraseSector(port, kBlockAddress);
    port.Pause(90);
    SendWriteEnable(port);
    port.Pause(50);
    const auto first = SendCopies(port, block, kDeviceSettingsCopySpacing);
    const bool sent = !port.TakeWriteFailure();
    if (sent) SetLastConfigFrame(first);
    return sent;
}

bool WriteChannelSettingsBlock(SerialPort& port, ConfigBlock block) {
    port.TakeWriteFailure();
    SendFrame(port, ModeFrame(kModeWrite));
    EraseSector(port, kBlockAddress);
    port.Pause(90);
    SendCopies(port, block, kChannelSettingsCopySpacing);
    const bool sent = !port.TakeWriteFailure();
    // The module now holds this block: an older device-settings frame must not be restored over
    // it by the next download, which then leaves sector 0 as it is.
    if (sent) ClearLastConfigFrame();
    return sent;
}

ConfigReadResult ReadConfigBlock(SerialPort& port, bool noHandshake) {
    SendFrame(port, ConfigReadFrame());
    port.Pause(5);
    if (noHandshake) return {ConfigReadStatus::Skipped, {}};
    std::array<Byte, kReadAnswerSize> answer{};
    if (port.ReadComPort(answer.data(), kReadAnswerSize) < kReadAnswerSize) {
        return {ConfigReadStatus::Failed, {}};
    }
    ConfigReadResult result{ConfigReadStatus::Read, {}};
    for (std::size_t k = 1; k < result.block.size(); ++k)
        result.block[k] = answer[kAnswerOffset + k];
    return result;
}

}  // namespace pellrun
