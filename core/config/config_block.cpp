#include "core/config/config_block.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <span>

#include "core/link/module_commands.h"
#include "core/link/serial_port.h"

namespace pellrun {

namespace {

constexpr std::uint32_t kBlockAddress = 0x000000;
constexpr int kCopies = 3;
constexpr Byte kDeviceSettingsCopySpacing = 0x10;
constexpr Byte kChannelSettingsCopySpacing = 0x20;
constexpr std::size_t kAnswerHeaderSize = 8;     // the answer echoes the read frame's first 8
constexpr std::size_t kReadBackAnswerSize = 24;  // header and the 16 bytes of the first copy

// Compares plain characters, so it does not depend on the locale and is defined for negative char
// values, such as the bytes of UTF-8 text.
bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Sends the write enable and the three copies of `block`, `spacing` bytes apart, with no pause.
// `first` gets the first copy's frame.
LinkResult SendCopies(SerialPort& port, ConfigBlock block, Byte spacing,
                      std::array<Byte, 24>& first) {
    block[0] = BlockSum(block);
    for (int k = 0; k < kCopies; ++k) {
        const Byte addressLow = static_cast<Byte>(k * spacing);
        PELLRUN_TRY(
            ProgramPage(port, kBlockAddress + addressLow, std::span<const Byte, 16>(block)));
        if (k == 0) first = ConfigWriteFrame(block, addressLow);
    }
    return LinkResult::Ok();
}

}  // namespace

// No table entry has code 0, so 0 clearly means the text was not found. The comparison includes
// the unit: "9600 BPS" gives 0xB8, "9600" gives 0.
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
    // Trims from both ends. For text of blanks only, `first` stops at the end and `last` at the
    // beginning, which the `first >= last` test catches before `first` is dereferenced.
    const auto first = std::find_if_not(text.begin(), text.end(), IsBlank);
    const auto last = std::find_if_not(text.rbegin(), text.rend(), IsBlank).base();
    // The digit test also refuses "-16", which from_chars would take as a number.
    if (first >= last || !std::all_of(first, last, IsDigit)) return std::nullopt;
    int value = 0;
    const char* begin = &*first;
    // Worked out from the length, since `last` may be the end of the string and must not be
    // dereferenced.
    const char* end = begin + (last - first);
    const auto [stop, error] = std::from_chars(begin, end, value);
    // Reports a number too large for int. Leading zeros are fine: " 007 " gives 7.
    if (error != std::errc() || stop != end) return std::nullopt;
    return value;
}

DeviceIdRuling ApplyDeviceIdRule(const std::string& text) {
    const std::optional<int> value = DeviceIdNumber(text);
    // Tested before the range, because 240 lies inside it and has its own message. An empty
    // optional never equals 240.
    if (value == kReservedDeviceId) return {false, 0, kDeviceIdRefusedText};
    // Refuses 300 here, where the cast below would turn it into 44.
    if (!value || *value < 1 || *value > 255) return {false, 0, kDeviceIdInvalidText};
    return {true, static_cast<Byte>(*value), nullptr};
}

// Unlike ApplyDeviceIdRule, this accepts 240. With `otherwise` 5, "240" gives 240, while "0",
// "256" and "abc" give 5.
int AdoptedDeviceId(const std::string& text, int otherwise) {
    const std::optional<int> value = DeviceIdNumber(text);
    return value && *value >= 1 && *value <= 255 ? *value : otherwise;
}

Byte BlockSum(const ConfigBlock& block) {
    // Skips byte 0, where the sum itself is stored. Only the low 8 bits remain: 0xFA + 0x10 =
    // 0x10A gives 0x0A.
    return Sum8(std::span(block).subspan(1));
}

std::array<Byte, 24> ConfigWriteFrame(const ConfigBlock& block, Byte addressLow) {
    return PageProgramFrame(kBlockAddress + addressLow, std::span<const Byte, 16>(block));
}

namespace {

// The device-settings sequence; `first` gets the first copy's frame. The erase of sector 0 waits
// for its own answer, after the line has drained, until it came or a slow erase must have ended;
// a module that never answers is given that time too.
LinkResult SendDeviceSettingsSequence(SerialPort& port, ConfigBlock block,
                                      std::array<Byte, 24>& first) {
    PELLRUN_TRY(EnterProgramMode(port, 50));
    PELLRUN_TRY(SendWriteEnable(port, 50));
    PELLRUN_TRY(SendWriteEnable(port, 50));
    PELLRUN_TRY(EraseSector(port, kBlockAddress, kConfigEraseWait));
    port.Pause(90);
    PELLRUN_TRY(SendWriteEnable(port, 50));
    return SendCopies(port, block, kDeviceSettingsCopySpacing, first);
}

LinkResult SendChannelSettingsSequence(SerialPort& port, ConfigBlock block) {
    PELLRUN_TRY(EnterProgramMode(port, 0));
    PELLRUN_TRY(EraseSector(port, kBlockAddress, kConfigEraseWait));
    port.Pause(90);
    std::array<Byte, 24> first{};
    return SendCopies(port, block, kChannelSettingsCopySpacing, first);
}

// Sends the read frame for the block and its copy 0 (after the line has drained and unread input
// is dropped) and collects the answer that echoes its header, skipping a few stray bytes before
// it (a late answer to an earlier frame).
ReadAnswer ExchangeReadBack(SerialPort& port) {
    return ReadFlashFrame(port, kBlockAddress, kReadBackAnswerSize - kAnswerHeaderSize,
                          kConfigReadWait);
}

// Reads back every copy a write put down, `spacing` bytes apart, in one read (after the line has
// drained and unread input is dropped). Ok with `same` telling whether each copy is `block`, or
// why no whole answer came.
LinkResult ReadCopiesBack(SerialPort& port, const ConfigBlock& block, Byte spacing, bool& same) {
    const std::uint32_t length = (kCopies - 1) * spacing + static_cast<std::uint32_t>(block.size());
    const ReadAnswer read = ReadFlashFrame(port, kBlockAddress, length, kConfigReadWait);
    if (!read.link) return read.link;
    same = true;
    for (int k = 0; k < kCopies; ++k) {
        const auto copy = read.Data().subspan(static_cast<std::size_t>(k * spacing), block.size());
        same = same && std::equal(copy.begin(), copy.end(), block.begin());
    }
    return read.link;
}

// Sends `block` with `send` and, unless `noHandshake`, reads every copy back; a read-back that
// differs is followed by one more write and read-back. An applied write carries the first copy's
// frame.
template <typename Send>
ConfigWriteResult WriteAndCheck(SerialPort& port, ConfigBlock block, Byte spacing, bool noHandshake,
                                Send send) {
    block[0] = BlockSum(block);
    ConfigWriteResult result;
    for (int attempt = 0; attempt < 2; ++attempt) {
        result.rewritten = attempt > 0;
        std::array<Byte, 24> first{};
        if (const LinkResult sent = send(port, block, first); !sent) {
            result.outcome = ConfigWriteOutcome::SendFailed;
            result.link = sent;
            return result;
        }
        if (noHandshake) {
            result.outcome = ConfigWriteOutcome::SentUnverified;
            result.restoreFrame = first;
            return result;
        }
        bool same = false;
        result.link = ReadCopiesBack(port, block, spacing, same);
        if (!result.link) {
            result.outcome = ConfigWriteOutcome::NotChecked;
            return result;
        }
        if (same) {
            result.outcome = ConfigWriteOutcome::Checked;
            result.restoreFrame = first;
            return result;
        }
    }
    result.outcome = ConfigWriteOutcome::Differs;
    return result;
}

std::string Hex2(Byte value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", value);
    return text;
}

void AddProblem(std::string& problems, const std::string& problem) {
    if (!problems.empty()) problems += "；";
    problems += problem;
}

}  // namespace

std::optional<ConfigFrame> WriteDeviceSettingsBlock(SerialPort& port, ConfigBlock block) {
    ConfigFrame first{};
    if (!SendDeviceSettingsSequence(port, block, first)) return std::nullopt;
    return first;
}

bool WriteChannelSettingsBlock(SerialPort& port, ConfigBlock block) {
    return SendChannelSettingsSequence(port, block).ok();
}

ConfigWriteResult SetDeviceSettings(SerialPort& port, ConfigBlock block, bool noHandshake) {
    return WriteAndCheck(port, block, kDeviceSettingsCopySpacing, noHandshake,
                         [](SerialPort& p, const ConfigBlock& b, ConfigFrame& first) {
                             return SendDeviceSettingsSequence(p, b, first);
                         });
}

ConfigWriteResult SetChannelSettings(SerialPort& port, ConfigBlock block, bool noHandshake) {
    ConfigWriteResult result = WriteAndCheck(port, block, kChannelSettingsCopySpacing, noHandshake,
                                             [](SerialPort& p, const ConfigBlock& b, ConfigFrame&) {
                                                 return SendChannelSettingsSequence(p, b);
                                             });
    result.restoreFrame.reset();
    return result;
}

const char* ConfigWriteText(ConfigWriteOutcome outcome) {
    switch (outcome) {
        case ConfigWriteOutcome::Checked:
            return kWriteDoneText;
        case ConfigWriteOutcome::SentUnverified:
            return kWriteSentUnverifiedText;
        case ConfigWriteOutcome::Differs:
            return kWriteDiffersText;
        case ConfigWriteOutcome::SendFailed:
            return kWriteFailedText;
        // Leaves the switch for the shared return, which also serves values outside the enum.
        case ConfigWriteOutcome::NotChecked:
            break;
    }
    return kWriteNotCheckedText;
}

std::array<Byte, 24> ConfigReadBackFrame() {
    const std::vector<Byte> frame =
        SpiReadFrame(kBlockAddress, kReadBackAnswerSize - kAnswerHeaderSize);
    std::array<Byte, 24> bytes{};
    std::copy(frame.begin(), frame.end(), bytes.begin());
    return bytes;
}

bool ReadBackMatches(std::span<const Byte, 24> answer, const ConfigBlock& written) {
    const auto frame = ConfigReadBackFrame();
    return std::equal(frame.begin(), frame.begin() + kAnswerHeaderSize, answer.begin()) &&
           std::equal(written.begin(), written.end(), answer.begin() + kAnswerHeaderSize);
}

namespace {

bool AllZero(const ConfigBlock& block) {
    return std::all_of(block.begin(), block.end(), [](Byte b) { return b == 0; });
}

}  // namespace

std::string ConfigBlockProblems(const ConfigBlock& block) {
    // Tested first, because an all-zero block has a matching sum of 0 and would otherwise pass.
    if (AllZero(block)) return "全部为 0";
    if (block[0] != BlockSum(block))
        return "校验和为 " + Hex2(block[0]) + "，应为 " + Hex2(BlockSum(block));
    return {};
}

std::string ChannelSettingsProblems(const ConfigBlock& block) {
    std::string problems = ConfigBlockProblems(block);
    // Without this return, the zero baud code and zero ID would be reported as well.
    if (AllZero(block)) return problems;  // nothing more to say of an all-zero block
    if (RateIndexOfBaudCode(block[1]) < 0)
        AddProblem(problems, "波特率代码 " + Hex2(block[1]) + " 不在表中");
    if (block[2] == kReservedDeviceId)
        AddProblem(problems, "设备ID 240 已被系统占用");
    else if (block[2] == 0)
        AddProblem(problems, "设备ID 为 0");
    return problems;
}

std::string DeviceSettingsProblems(const ConfigBlock& block) {
    std::string problems = ChannelSettingsProblems(block);
    if (AllZero(block)) return problems;
    // These are option bytes only in the device-settings layout; in the channel layout the same
    // positions hold flags with other values. `k` counts from 0, so the message names the position
    // in the block.
    for (std::size_t k = 3; k <= 6; ++k) {
        if (block[k] > 1)
            AddProblem(problems,
                       "第 " + std::to_string(k) + " 字节为 " + Hex2(block[k]) + "（应为 0 或 1）");
    }
    return problems;
}

ConfigReadResult ReadConfigBlock(SerialPort& port, bool noHandshake) {
    if (noHandshake) {
        const LinkResult sent = SendUnansweredRead(
            port, kBlockAddress, kReadBackAnswerSize - kAnswerHeaderSize, kConfigReadWait.pauseMs);
        if (!sent) return {ConfigReadStatus::Failed, {}, sent, {}};
        return {ConfigReadStatus::Skipped, {}, {}, {}};
    }
    const ReadAnswer read = ExchangeReadBack(port);
    if (!read.link) {
        const bool garbled = read.link.error == LinkError::Garbled;
        return {
            garbled ? ConfigReadStatus::NotAnAnswer : ConfigReadStatus::Failed, {}, read.link, {}};
    }
    return JudgeConfigAnswer(
        std::span<const Byte, kReadBackAnswerSize>(read.answer.data(), kReadBackAnswerSize));
}

ConfigReadResult JudgeConfigAnswer(std::span<const Byte, kReadBackAnswerSize> answer) {
    const auto frame = ConfigReadBackFrame();
    if (!std::equal(answer.begin(), answer.begin() + kAnswerHeaderSize, frame.begin()))
        return {ConfigReadStatus::NotAnAnswer, {}, {}, {}};
    ConfigReadResult result{ConfigReadStatus::Read, {}, {}, {}};
    std::copy(answer.begin() + kAnswerHeaderSize, answer.end(), result.block.begin());
    // Tested before the sum: fifteen bytes of 0xFF add up to 0xF1, not 0xFF, so an erased block
    // would otherwise be called invalid.
    if (std::all_of(result.block.begin(), result.block.end(), [](Byte b) { return b == 0xFF; }))
        return {ConfigReadStatus::Erased, {}, {}, {}};
    result.invalidWhy = ConfigBlockProblems(result.block);
    // The block stays in the result, so a caller can still show what was read.
    if (!result.invalidWhy.empty()) result.status = ConfigReadStatus::Invalid;
    return result;
}

std::string ConfigReadText(const ConfigReadResult& result) {
    switch (result.status) {
        case ConfigReadStatus::Read:
        case ConfigReadStatus::Skipped:
            return {};
        case ConfigReadStatus::Erased:
            return kNoSettingsText;
        case ConfigReadStatus::Invalid:
            return std::string(kInvalidSettingsText) + "：" + result.invalidWhy;
        // Both cases share one text; `link` holds the detail of a failed read.
        case ConfigReadStatus::Failed:
        case ConfigReadStatus::NotAnAnswer:
            break;
    }
    return kReadFailedText;
}

}  // namespace pellrun
