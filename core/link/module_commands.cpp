#include "core/link/module_commands.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <string>

#include "core/link/serial_port.h"

namespace pellrun {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kEraseAnswerSize = 4;
constexpr std::size_t kEraseFrameSize = 7;
constexpr int kAfterWriteEnableBeforeEraseMs = 5;
constexpr auto kReadMargin = std::chrono::milliseconds(5);

bool StopRaised(const std::atomic<int>* stop) {
    return stop != nullptr && stop->load() == 1;
}

// The part of `elapsed` that was not `bytes` crossing the line at `baud` (10 bits a byte).
int FlashMs(Clock::duration elapsed, std::size_t bytes, int baud) {
    const double wireMs = baud > 0 ? double(bytes) * 10'000.0 / baud : 0;
    const double ms = std::chrono::duration<double, std::milli>(elapsed).count() - wireMs;
    return static_cast<int>(std::lround(std::max(0.0, ms)));
}

// Lets what was written leave the line and drops unread input. False when a stop ended it.
bool Settle(SerialPort& port, const std::atomic<int>* stop) {
    if (port.DrainOutput(stop).error == LinkError::Stopped) return false;
    port.PurgeInput();
    return true;
}

// Where the echo of `header` begins in `bytes`, or bytes.size().
std::size_t EchoStart(const std::vector<Byte>& bytes, std::span<const Byte> header) {
    const auto found = std::search(bytes.begin(), bytes.end(), header.begin(), header.end());
    return static_cast<std::size_t>(found - bytes.begin());
}

// Collects the answer that echoes `frame`'s header, passing over up to `strays` bytes before it.
// A slow line may bring the answer in pieces: reading goes on until it is complete or the line
// stays silent.
ReadAnswer CollectReadAnswer(SerialPort& port, const std::vector<Byte>& frame, std::size_t strays,
                             const std::atomic<int>* stop) {
    const std::size_t size = frame.size();
    const std::span<const Byte> header(frame.data(), kReadFrameHeader);
    std::vector<Byte> got;
    while (got.size() < size + strays) {
        const std::size_t start = EchoStart(got, header);
        const std::size_t need = start < got.size() ? start + size : got.size() + 1;
        if (got.size() >= need) break;
        const std::size_t wanted = std::min(std::max(need, size), size + strays) - got.size();
        std::vector<Byte> piece(wanted);
        const Transfer read = port.Read(piece.data(), static_cast<int>(wanted), stop);
        if (StopRaised(stop)) return {LinkResult::Fail(LinkError::Stopped), std::move(got)};
        if (!read.link) return {read.link, std::move(got)};
        if (read.count == 0) break;
        got.insert(got.end(), piece.begin(), piece.begin() + read.count);
    }
    const std::size_t start = EchoStart(got, header);
    if (start < got.size() && got.size() >= start + size) {
        std::vector<Byte> answer(got.begin() + static_cast<std::ptrdiff_t>(start),
                                 got.begin() + static_cast<std::ptrdiff_t>(start + size));
        return {LinkResult::Ok(), std::move(answer)};
    }
    if (got.size() >= size)
        return {LinkResult::Fail(LinkError::Garbled, "read answer does not echo its frame"),
                std::move(got)};
    const std::string why =
        "answer of " + std::to_string(got.size()) + " of " + std::to_string(size) + " bytes";
    return {LinkResult::Fail(LinkError::TimedOut, why), std::move(got)};
}

// Up to 4 bytes of an erase's answer within `answerMs`; with `handedOver` (when the erase frame
// was handed to the port), how long the flash took.
EraseResult AwaitEraseAnswer(SerialPort& port, int answerMs, const std::atomic<int>* stop,
                             std::optional<Clock::time_point> handedOver) {
    std::array<Byte, kEraseAnswerSize> answer{};
    int got = 0;
    // A read ends a little short of its own window (it counts whole milliseconds): one that ends
    // within that margin of the deadline has had the time, and no further read is begun.
    const auto deadline = Clock::now() + std::chrono::milliseconds(answerMs) - kReadMargin;
    while (got < kEraseAnswerSize && Clock::now() < deadline) {
        const Transfer read = port.Read(answer.data() + got, kEraseAnswerSize - got, stop);
        if (StopRaised(stop)) return {LinkResult::Fail(LinkError::Stopped)};
        if (!read.link) return {read.link};
        got += read.count;
    }
    if (got < kEraseAnswerSize) return {LinkResult::Ok(), false};
    if (!handedOver) return {LinkResult::Ok(), true};
    return {LinkResult::Ok(), true,
            FlashMs(Clock::now() - *handedOver, kEraseFrameSize + kEraseAnswerSize, port.Baud())};
}

}  // namespace

LinkResult SendFrame(SerialPort& port, std::span<const Byte> frame) {
    return port.Write(frame.data(), static_cast<int>(frame.size())).link;
}

LinkResult EnterProgramMode(SerialPort& port, int pauseMs) {
    PELLRUN_TRY(SendFrame(port, ModeFrame(kModeWrite)));
    if (pauseMs > 0) port.Pause(pauseMs);
    return LinkResult::Ok();
}

LinkResult SendWriteEnable(SerialPort& port, int pauseMs) {
    PELLRUN_TRY(SendFrame(port, WriteEnableFrame()));
    if (pauseMs > 0) port.Pause(pauseMs);
    return LinkResult::Ok();
}

EraseResult EraseSector(SerialPort& port, std::uint32_t address, const EraseWait& wait,
                        const std::atomic<int>* stop) {
    if (wait.settleFirst && !Settle(port, stop)) return {LinkResult::Fail(LinkError::Stopped)};
    if (const LinkResult sent = SendWriteEnable(port, kAfterWriteEnableBeforeEraseMs); !sent)
        return {sent};
    // Without settling, a late answer of an earlier erase must still not count as this one's.
    if (!wait.settleFirst) port.PurgeInput();
    const auto frame = SectorEraseFrame(address);
    if (const LinkResult sent = SendFrame(port, frame); !sent) return {sent};
    const auto handedOver = Clock::now();

    return AwaitEraseAnswer(port, wait.answerMs, stop, handedOver);
}

EraseResult AwaitLateEraseAnswer(SerialPort& port, int answerMs, const std::atomic<int>* stop) {
    if (const LinkResult drained = port.DrainOutput(stop); !drained) return {drained};
    return AwaitEraseAnswer(port, answerMs, stop, std::nullopt);
}

LinkResult ProgramPage(SerialPort& port, std::uint32_t address, std::span<const Byte, 16> data) {
    PELLRUN_TRY(SendWriteEnable(port));
    return SendFrame(port, PageProgramFrame(address, data));
}

LinkResult StreamWrite(SerialPort& port, std::uint32_t address, std::span<const Byte> data) {
    PELLRUN_TRY(SendWriteEnable(port));
    PELLRUN_TRY(SendFrame(port, StreamWriteFrame(address, static_cast<int>(data.size()))));
    return SendFrame(port, data);
}

ReadAnswer ReadFlashFrame(SerialPort& port, std::uint32_t address, std::uint32_t count,
                          const ReadWait& wait, const std::atomic<int>* stop) {
    if (wait.settleFirst && !Settle(port, stop)) return {LinkResult::Fail(LinkError::Stopped), {}};
    const std::vector<Byte> frame = SpiReadFrame(address, count);
    if (const LinkResult sent = SendFrame(port, frame); !sent) return {sent, {}};
    if (wait.pauseMs > 0) port.Pause(wait.pauseMs);
    return CollectReadAnswer(port, frame, wait.strayBytesSkipped, stop);
}

LinkResult SendUnansweredRead(SerialPort& port, std::uint32_t address, std::uint32_t count,
                              int pauseMs) {
    PELLRUN_TRY(SendFrame(port, SpiReadFrame(address, count)));
    if (pauseMs > 0) port.Pause(pauseMs);
    return LinkResult::Ok();
}

}  // namespace pellrun
