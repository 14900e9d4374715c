/*
 * Writes the configuration block to the module over the serial port, reads it back and judges what
 * was read. A write fills in the block sum, erases the sector, waits for the erase to answer and
 * then sends three copies. SetDeviceSettings and SetChannelSettings add a check of the first copy
 * and one rewrite if it differs. Reads go through ExchangeFrame, which finds the answer by its
 * echoed header, and JudgeConfigAnswer then tells an erased block from an invalid or usable one.
 * The port's input is shared state, so nothing else may use the port during a sequence.
 */
#include "core/config/config_block.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <span>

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
// Returns the first copy's frame.
std::array<Byte, 24> SendCopies(SerialPort& port, ConfigBlock block, Byte spacing) {
    // `block` is the function's own copy, so the caller's byte 0 stays as it was. The sum leaves
    // byte 0 out, so its old value does not matter.
    block[0] = BlockSum(block);
    std::array<Byte, 24> first{};
    for (int k = 0; k < kCopies; ++k) {
        // The copies land at 0x00, 0x10 and 0x20 for device settings, and at 0x00, 0x20 and 0x40
        // for channel settings.
        const auto frame = ConfigWriteFrame(block, static_cast<Byte>(k * spacing));
        // Sent before each copy, because a NOR flash drops its write enable once a page program
        // has finished.
        SendWriteEnable(port);
        SendFrame(port, frame);
        if (k == 0) first = frame;
    }
    return first;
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

constexpr Byte kEraseAnswer[] = {0xC0, 0x06, 0x04, 0x07};
constexpr std::size_t kStrayBytesSkipped = 16;  // late answers to earlier frames, at most

// The erase of sector 0 with its answer: what was written before has left the line and unread
// input is dropped, so the answer read is this erase's own; it is waited for until it came or
// a slow erase must have ended. A module that never answers is given that time too.
void EraseConfigSector(SerialPort& port) {
    port.DrainOutput();
    port.PurgeInput();
    SendWriteEnable(port);
    port.Pause(5);
    SendFrame(port, SectorEraseFrame(kBlockAddress));
    std::array<Byte, std::size(kEraseAnswer)> answer{};
    int got = 0;
    // Starts once the erase frame has been handed over, and uses the steady clock so that a change
    // of the system time cannot stretch or cut the wait.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kEraseAnswerWaitMs);
    while (got < static_cast<int>(answer.size()) && std::chrono::steady_clock::now() < deadline) {
        // The answer may come in pieces, so each read asks only for the bytes still lacking and
        // cannot run past the array. A read of 0 bytes just tries again until the deadline.
        const int n = port.ReadComPort(answer.data() + got, static_cast<int>(answer.size()) - got);
        if (n < 0) return;
        got += n;
    }
}

// The device-settings sequence; `first` gets the first copy's frame. True when the port took
// every byte.
bool SendDeviceSettingsSequence(SerialPort& port, ConfigBlock block, std::array<Byte, 24>& first) {
    // The result is dropped on purpose: it clears a failure left by earlier traffic, so the check
    // at the end speaks for this sequence only.
    port.TakeWriteFailure();
    SendFrame(port, ModeFrame(kModeWrite));
    port.Pause(50);
    SendWriteEnable(port);
    port.Pause(50);
    SendWriteEnable(port);
    port.Pause(50);
    EraseConfigSector(port);
    port.Pause(90);
    SendWriteEnable(port);
    port.Pause(50);
    first = SendCopies(port, block, kDeviceSettingsCopySpacing);
    return !port.TakeWriteFailure();
}

// Differs from the device-settings sequence in its wider spacing and fewer pauses, and it hands
// back no frame.
bool SendChannelSettingsSequence(SerialPort& port, ConfigBlock block) {
    port.TakeWriteFailure();
    SendFrame(port, ModeFrame(kModeWrite));
    EraseConfigSector(port);
    port.Pause(90);
    SendCopies(port, block, kChannelSettingsCopySpacing);
    return !port.TakeWriteFailure();
}

// Where the echo of `header` begins in `bytes`, or bytes.size().
std::size_t EchoStart(const std::vector<Byte>& bytes, std::span<const Byte> header) {
    // A header that has only partly arrived is not found, so the caller has to search again after
    // each read. An empty `bytes` gives 0, which is also its size.
    const auto found = std::search(bytes.begin(), bytes.end(), header.begin(), header.end());
    return static_cast<std::size_t>(found - bytes.begin());
}

// Sends `frame` (after the line has drained and unread input is dropped) and collects the
// answer that echoes its header, skipping a few stray bytes before it (a late answer to an
// earlier frame). `answer` gets the whole answer when the result is ok; otherwise what came.
template <std::size_t N>
LinkResult ExchangeFrame(SerialPort& port, const std::array<Byte, N>& frame,
                         std::vector<Byte>& answer) {
    port.DrainOutput();
    port.PurgeInput();
    if (!SentWhole(SendFrame(port, frame), N)) return port.LastError();
    port.Pause(5);
    const std::span<const Byte> header(frame.data(), kAnswerHeaderSize);
    std::vector<Byte> got;
    // With N = 24 this allows 40 bytes: a whole answer behind at most 16 stray ones.
    while (got.size() < N + kStrayBytesSkipped) {
        const std::size_t start = EchoStart(got, header);
        // Once the echo is found, the need is exact. Until then it is one byte more than came,
        // which keeps the loop reading.
        const std::size_t need = start < got.size() ? start + N : got.size() + 1;
        if (got.size() >= need) break;
        // The first read asks for N bytes. If 4 stray bytes lead a 24-byte answer, the echo starts
        // at 4, the need becomes 28 and the next read asks for the last 4. Asking for no more than
        // needed avoids waiting for bytes that will not come.
        const std::size_t wanted = std::max(need, N) - got.size();
        std::vector<Byte> piece(wanted);
        const int n = port.ReadComPort(piece.data(), static_cast<int>(wanted));
        if (n < 0) return port.LastError();
        // Nothing more came in time; what has arrived is still judged below.
        if (n == 0) break;
        got.insert(got.end(), piece.begin(), piece.begin() + n);
    }
    // Searched again, because the last read may have added bytes after the search in the loop.
    const std::size_t start = EchoStart(got, header);
    if (start < got.size() && got.size() >= start + N) {
        answer.assign(got.begin() + static_cast<std::ptrdiff_t>(start),
                      got.begin() + static_cast<std::ptrdiff_t>(start + N));
        return LinkResult::Ok();
    }
    // The caller still gets the partial bytes; ReadConfigBlock uses their number to tell a wrong
    // answer from a missing one.
    answer = std::move(got);
    return LinkResult::Fail(LinkError::TimedOut, "answer of " + std::to_string(answer.size()) +
                                                     " of " + std::to_string(N) + " bytes");
}

// Reads the whole first copy back: its 16 bytes, or why none came.
LinkResult ReadCopyZero(SerialPort& port, ConfigBlock& copy) {
    std::vector<Byte> answer;
    const LinkResult link = ExchangeFrame(port, ConfigReadBackFrame(), answer);
    // `copy` is left untouched on failure. A successful answer is exactly 24 bytes, so 16 remain
    // after the header.
    if (link) std::copy(answer.begin() + kAnswerHeaderSize, answer.end(), copy.begin());
    return link;
}

// Sends `block` with `send` and, unless `noHandshake`, reads it back; a read-back that differs
// is followed by one more write and read-back. An applied write carries the first copy's frame.
template <typename Send>
ConfigWriteResult WriteAndCheck(SerialPort& port, ConfigBlock block, bool noHandshake, Send send) {
    // The senders work out the sum in their own copies. It is needed here as well, because the
    // comparison with the read-back covers all 16 bytes.
    block[0] = BlockSum(block);
    ConfigWriteResult result;
    for (int attempt = 0; attempt < 2; ++attempt) {
        // Set before sending, so a second attempt that fails to send or to read back also reports
        // the rewrite.
        result.rewritten = attempt > 0;
        std::array<Byte, 24> first{};
        if (!send(port, block, first)) {
            result.outcome = ConfigWriteOutcome::SendFailed;
            result.link = port.LastError();
            return result;
        }
        // Returns within the first attempt: without a read-back there is nothing that could call
        // for a rewrite.
        if (noHandshake) {
            result.outcome = ConfigWriteOutcome::SentUnverified;
            result.restoreFrame = first;
            return result;
        }
        ConfigBlock copy{};
        result.link = ReadCopyZero(port, copy);
        // A missing answer ends the write without a retry; only a block that was read and differs
        // is written again.
        if (!result.link) {
            result.outcome = ConfigWriteOutcome::NotChecked;
            return result;
        }
        if (copy == block) {
            result.outcome = ConfigWriteOutcome::Checked;
            result.restoreFrame = first;
            return result;
        }
    }
    // Reached after two differing read-backs. `restoreFrame` stays empty, so a later download has
    // no frame from this write to restore.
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
    return SendChannelSettingsSequence(port, block);
}

ConfigWriteResult SetDeviceSettings(SerialPort& port, ConfigBlock block, bool noHandshake) {
    return WriteAndCheck(port, block, noHandshake,
                         [](SerialPort& p, const ConfigBlock& b, ConfigFrame& first) {
                             return SendDeviceSettingsSequence(p, b, first);
                         });
}

ConfigWriteResult SetChannelSettings(SerialPort& port, ConfigBlock block, bool noHandshake) {
    ConfigWriteResult result = WriteAndCheck(port, block, noHandshake,
                                             [](SerialPort& p, const ConfigBlock& b, ConfigFrame&) {
                                                 return SendChannelSettingsSequence(p, b);
                                             });
    // The lambda above never fills the frame, so an applied result would carry 24 zero bytes; the
    // reset removes them.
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
    // The 16 bytes not listed are zero, which makes the frame as long as its answer.
    return {0xC0, 0x06, 24, 0x02, 0x03, 0x00, 0x00, 0x00};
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
        // The read frame is still sent, but no answer is awaited and the result holds no block.
        SendFrame(port, ConfigReadBackFrame());
        port.Pause(5);
        return {ConfigReadStatus::Skipped, {}, {}, {}};
    }
    std::vector<Byte> answer;
    const LinkResult link = ExchangeFrame(port, ConfigReadBackFrame(), answer);
    if (!link) {
        // At least 24 bytes without a whole echoed answer mean that something else replied. Fewer
        // bytes, or an error other than a timeout, count as a failed link.
        const bool garbled =
            answer.size() >= kReadBackAnswerSize && link.error == LinkError::TimedOut;
        return {garbled ? ConfigReadStatus::NotAnAnswer : ConfigReadStatus::Failed, {}, link, {}};
    }
    return JudgeConfigAnswer(
        std::span<const Byte, kReadBackAnswerSize>(answer.data(), kReadBackAnswerSize));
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
