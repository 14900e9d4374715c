#include "core/config/config_block.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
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
constexpr int kAnswerOffset = 7;         // block byte k is answer byte 7 + k
constexpr int kAnswerHeaderSize = 8;     // the answer echoes the read frame's first 8 bytes
constexpr int kReadBackAnswerSize = 24;  // header and the 16 bytes of the first copy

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
    return found == kBaudCodes.end() ? -1 : static_cast<int>(found - kBaudCodes.begin());
}

std::string RateTextOfBaudCode(Byte code) {
    const int index = RateIndexOfBaudCode(code);
    if (index >= 0) return kRateTexts[static_cast<std::size_t>(index)];
    char text[32];
    std::snprintf(text, sizeof text, "未知波特率 0x%02X", code);
    return text;
}

std::optional<int> DeviceIdNumber(const std::string& text) {
    const auto first = std::find_if_not(text.begin(), text.end(), IsBlank);
    const auto last = std::find_if_not(text.rbegin(), text.rend(), IsBlank).base();
    if (first >= last || !std::all_of(first, last, IsDigit)) return std::nullopt;
    int value = 0;
    const char* begin = &*first;
    const char* end = begin + (last - first);
    const auto [stop, error] = std::from_chars(begin, end, value);
    if (error != std::errc() || stop != end) return std::nullopt;
    return value;
}

DeviceIdRuling ApplyDeviceIdRule(const std::string& text) {
    const std::optional<int> value = DeviceIdNumber(text);
    if (value == kReservedDeviceId) return {false, 0, kDeviceIdRefusedText};
    if (!value || *value < 1 || *value > 255) return {false, 0, kDeviceIdInvalidText};
    return {true, static_cast<Byte>(*value), nullptr};
}

int AdoptedDeviceId(const std::string& text, int otherwise) {
    const std::optional<int> value = DeviceIdNumber(text);
    return value && *value >= 1 && *value <= 255 ? *value : otherwise;
}

Byte BlockSum(const ConfigBlock& block) {
    return Sum8(std::span(block).subspan(1));
}

std::array<Byte, 24> ConfigWriteFrame(const ConfigBlock& block, Byte addressLow) {
    return PageProgramFrame(kBlockAddress + addressLow, std::span<const Byte, 16>(block));
}

namespace {

// The device-settings sequence; `first` gets the first copy's frame. True when the port took
// every byte.
bool SendDeviceSettingsSequence(SerialPort& port, ConfigBlock block, std::array<Byte, 24>& first) {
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
    first = SendCopies(port, block, kDeviceSettingsCopySpacing);
    return !port.TakeWriteFailure();
}

bool SendChannelSettingsSequence(SerialPort& port, ConfigBlock block) {
    port.TakeWriteFailure();
    SendFrame(port, ModeFrame(kModeWrite));
    EraseSector(port, kBlockAddress);
    port.Pause(90);
    SendCopies(port, block, kChannelSettingsCopySpacing);
    return !port.TakeWriteFailure();
}

// Reads the whole first copy back and compares it with what was written, sum included.
bool CopyZeroHolds(SerialPort& port, ConfigBlock written) {
    written[0] = BlockSum(written);
    SendFrame(port, ConfigReadBackFrame());
    port.Pause(5);
    std::array<Byte, kReadBackAnswerSize> answer{};
    const int got = port.ReadComPort(answer.data(), kReadBackAnswerSize);
    return got == kReadBackAnswerSize && ReadBackMatches(answer, written);
}

}  // namespace

bool WriteDeviceSettingsBlock(SerialPort& port, ConfigBlock block) {
    std::array<Byte, 24> first{};
    const bool sent = SendDeviceSettingsSequence(port, block, first);
    if (sent) SetLastConfigFrame(first);
    return sent;
}

bool WriteChannelSettingsBlock(SerialPort& port, ConfigBlock block) {
    const bool sent = SendChannelSettingsSequence(port, block);
    // The module now holds this block: an older device-settings frame must not be restored over
    // it by the next download, which then leaves sector 0 as it is.
    if (sent) ClearLastConfigFrame();
    return sent;
}

// A write that failed or does not read back changes neither the last configuration frame nor
// anything the dialogs remember.
ConfigWriteResult SetDeviceSettings(SerialPort& port, ConfigBlock block, bool noHandshake) {
    std::array<Byte, 24> first{};
    if (!SendDeviceSettingsSequence(port, block, first)) return ConfigWriteResult::SendFailed;
    if (!noHandshake && !CopyZeroHolds(port, block)) return ConfigWriteResult::Differs;
    SetLastConfigFrame(first);
    return ConfigWriteResult::Done;
}

ConfigWriteResult SetChannelSettings(SerialPort& port, ConfigBlock block, bool noHandshake) {
    if (!SendChannelSettingsSequence(port, block)) return ConfigWriteResult::SendFailed;
    if (!noHandshake && !CopyZeroHolds(port, block)) return ConfigWriteResult::Differs;
    ClearLastConfigFrame();
    return ConfigWriteResult::Done;
}

const char* ConfigWriteText(ConfigWriteResult result) {
    switch (result) {
        case ConfigWriteResult::Done:
            return kWriteDoneText;
        case ConfigWriteResult::SendFailed:
            return kWriteFailedText;
        case ConfigWriteResult::Differs:
            break;
    }
    return kWriteDiffersText;
}

std::array<Byte, 24> ConfigReadBackFrame() {
    return {0xC0, 0x06, 24, 0x02, 0x03, 0x00, 0x00, 0x00};
}

bool ReadBackMatches(std::span<const Byte, 24> answer, const ConfigBlock& written) {
    const auto frame = ConfigReadBackFrame();
    return std::equal(frame.begin(), frame.begin() + kAnswerHeaderSize, answer.begin()) &&
           std::equal(written.begin(), written.end(), answer.begin() + kAnswerHeaderSize);
}

ConfigReadResult ReadConfigBlock(SerialPort& port, bool noHandshake) {
    SendFrame(port, ConfigReadFrame());
    port.Pause(5);
    if (noHandshake) return {ConfigReadStatus::Skipped, {}};
    std::array<Byte, kReadAnswerSize> answer{};
    if (port.ReadComPort(answer.data(), kReadAnswerSize) < kReadAnswerSize) {
        return {ConfigReadStatus::Failed, {}};
    }
    return JudgeConfigAnswer(answer);
}

ConfigReadResult JudgeConfigAnswer(std::span<const Byte, kReadAnswerSize> answer) {
    const auto frame = ConfigReadFrame();
    if (!std::equal(answer.begin(), answer.begin() + kAnswerHeaderSize, frame.begin())) {
        return {ConfigReadStatus::NotAnAnswer, {}};
    }
    ConfigReadResult result{ConfigReadStatus::Read, {}};
    for (std::size_t k = 1; k < result.block.size(); ++k)
        result.block[k] = answer[kAnswerOffset + k];
    const bool erased =
        std::all_of(result.block.begin() + 1, result.block.end(), [](Byte b) { return b == 0xFF; });
    if (erased) return {ConfigReadStatus::Erased, {}};
    return result;
}

}  // namespace pellrun
