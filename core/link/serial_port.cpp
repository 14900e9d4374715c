// The platform-independent half of SerialPort: locks, trace, failure bookkeeping, the rate table.
#include "core/link/serial_port.h"

#include <algorithm>
#include <array>
#include <thread>
#include <utility>

#include "core/link/native_port.h"

#ifdef __linux__
#include <sys/prctl.h>
#endif

namespace pellrun {

namespace {

using Clock = std::chrono::steady_clock;

// How often a wait that a stop may end looks at the stop flag.
constexpr auto kStopLook = std::chrono::milliseconds(20);

constexpr std::array kSupportedBauds = {1200,  2400,   4800,   9600,   19200, 38400,
                                        57600, 115200, 230400, 460800, 921600};

// The module is paced by pauses of 1 to 2000 ms; the default 50 us timer slack would stretch a
// download of a thousand 1 ms pauses by several percent.
void TightenTimerSlack() {
#ifdef __linux__
    thread_local const bool tightened = ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL) == 0;
    (void)tightened;
#endif
}

bool StopRaised(const std::atomic<int>* stop) {
    return stop != nullptr && stop->load() == 1;
}

// Sleeps until `until`; with `stop`, in steps of kStopLook, ending early (false) once it is 1.
bool SleepUntil(Clock::time_point until, const std::atomic<int>* stop) {
    TightenTimerSlack();
    if (stop == nullptr) {
        std::this_thread::sleep_until(until);
        return true;
    }
    while (!StopRaised(stop)) {
        const auto now = Clock::now();
        if (now >= until) return true;
        std::this_thread::sleep_for(std::min<Clock::duration>(until - now, kStopLook));
    }
    return false;
}

int MillisecondsSince(Clock::time_point since) {
    return static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

}  // namespace

bool IsSupportedBaud(int baud) {
    return std::find(kSupportedBauds.begin(), kSupportedBauds.end(), baud) != kSupportedBauds.end();
}

SerialPort::~SerialPort() {
    CloseComPort();
}

void SerialPort::Trace(TraceEvent event) const {
    if (SerialTrace* sink = trace_.load()) {
        event.time = std::chrono::steady_clock::now();
        sink->OnEvent(event);
    }
}

void SerialPort::CloseLocked() {
    if (native_ == kNoNativePort) return;
    native::DrainAndClose(native_, baud_);
    native_ = kNoNativePort;
}

LinkResult SerialPort::OpenComPort(const std::string& path, int baud) {
    std::lock_guard lock(mutex_);
    CloseLocked();
    path_ = path;
    baud_ = baud;
    LinkResult result =
        IsSupportedBaud(baud)
            ? native::Open(path, baud, native_)
            : LinkResult::Fail(LinkError::BadSetting, std::to_string(baud) + " baud not supported");
    if (!result) native_ = kNoNativePort;
    Trace({TraceKind::Open, {}, {}, baud, result ? 1 : 0});
    return result;
}

void SerialPort::CloseComPort() {
    std::lock_guard lock(mutex_);
    if (native_ == kNoNativePort) return;
    CloseLocked();
    Trace({TraceKind::Close, {}, {}, 0, 0});
}

void SerialPort::PurgeComPort() {
    std::lock_guard lock(mutex_);
    if (native_ == kNoNativePort) return;
    native::Purge(native_);
    Trace({TraceKind::Purge, {}, {}, 0, 0});
}

void SerialPort::PurgeInput() {
    std::lock_guard lock(mutex_);
    if (native_ == kNoNativePort) return;
    native::PurgeInput(native_);
    Trace({TraceKind::Purge, {}, {}, 0, 0});
}

Transfer SerialPort::Write(const std::uint8_t* bytes, int n) {
    std::lock_guard lock(mutex_);
    int result = -1;
    LinkResult failure = LinkResult::Fail(LinkError::NotOpen);
    const auto handedOver = std::chrono::steady_clock::now();
    if (native_ != kNoNativePort && n >= 0) {
        // Stays a time-out unless the OS refused the write, also after some bytes had gone: a
        // line that went away in the middle of a frame is reported as that, with its reason.
        failure = LinkResult::Fail(LinkError::TimedOut);
        result = native::Write(native_, bytes, n, failure);
    }
    if (result > 0) CountWireTime(handedOver, result);
    Trace({TraceKind::Write,
           {},
           std::vector<std::uint8_t>(bytes, bytes + std::max(n, 0)),
           n,
           result});
    return {result, result == n ? LinkResult::Ok() : std::move(failure)};
}

Transfer SerialPort::Read(std::uint8_t* buffer, int n, const std::atomic<int>* stop) {
    std::lock_guard lock(mutex_);
    int result = -1;
    LinkResult failure = LinkResult::Fail(LinkError::NotOpen);
    if (native_ != kNoNativePort && n >= 0) result = ReadWithin(buffer, n, stop, failure);
    // The line is half duplex: a module answers only once it has had everything written to it.
    if (result > 0) lineBusyUntil_ = std::min(lineBusyUntil_, Clock::now());
    std::vector<std::uint8_t> got;
    if (result > 0) got.assign(buffer, buffer + result);
    Trace({TraceKind::Read, {}, std::move(got), n, result});
    return {result, result < 0 ? std::move(failure) : LinkResult::Ok()};
}

// n + 100 ms in all. With a stop flag the time is taken in slices of kStopLook, so that a stop
// ends the read early with what has arrived.
int SerialPort::ReadWithin(std::uint8_t* buffer, int n, const std::atomic<int>* stop,
                           LinkResult& failure) {
    const int allowedMs = n + 100;
    if (stop == nullptr) return native::Read(native_, buffer, n, allowedMs, failure);
    const auto deadline = Clock::now() + std::chrono::milliseconds(allowedMs);
    int got = 0;
    while (got < n && !StopRaised(stop)) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) break;
        const int sliceMs = static_cast<int>(std::min<long long>(left.count(), kStopLook.count()));
        const int more = native::Read(native_, buffer + got, n - got, sliceMs, failure);
        if (more < 0) return got > 0 ? got : -1;
        got += more;
    }
    return got;
}

// Bytes cannot leave faster than the line's rate: the line is busy until the last byte written
// has had its wire time after the bytes ahead of it.
void SerialPort::CountWireTime(std::chrono::steady_clock::time_point handedOver, int bytes) {
    const auto wire = std::chrono::microseconds(static_cast<long long>(bytes) * 10 * 1000000 /
                                                std::max(baud_, 1));
    lineBusyUntil_ = std::max(lineBusyUntil_, handedOver) + wire;
}

LinkResult SerialPort::DrainOutput(const std::atomic<int>* stop) {
    if (!IsOpen()) return LinkResult::Fail(LinkError::NotOpen);
    const auto started = Clock::now();
    LinkResult result = DrainLine(stop);
    Trace({TraceKind::Drain, {}, {}, MillisecondsSince(started), result ? 1 : 0});
    return result;
}

// A port that reports an empty queue while its bytes are still on their way (a USB adapter's
// own buffer, a pseudo-terminal) is given the bytes' wire time first; the port's own drain then
// finds little or nothing left, so a stop is seen while the bytes are on the line.
LinkResult SerialPort::DrainLine(const std::atomic<int>* stop) {
    Clock::time_point lineBusyUntil;
    {
        std::lock_guard lock(mutex_);
        lineBusyUntil = lineBusyUntil_;
    }
    if (!SleepUntil(lineBusyUntil, stop)) return LinkResult::Fail(LinkError::Stopped);
    std::lock_guard lock(mutex_);
    if (native_ == kNoNativePort) return LinkResult::Fail(LinkError::NotOpen);
    return native::Drain(native_, baud_);
}

bool SerialPort::IsOpen() const {
    std::lock_guard lock(mutex_);
    return native_ != kNoNativePort;
}

// A write returns once its bytes are queued: the module's pause begins only when they have left
// the port, so the line is drained first. A failed drain is reported by the write that failed.
void SerialPort::Pause(int ms) {
    (void)DrainLine(nullptr);
    Trace({TraceKind::Pause, {}, {}, ms, 0});
    SleepUntil(Clock::now() + std::chrono::milliseconds(ms), nullptr);
}

bool SerialPort::PauseUnlessStopped(int ms, const std::atomic<int>& stop) {
    if (DrainLine(&stop).error == LinkError::Stopped) return false;
    Trace({TraceKind::Pause, {}, {}, ms, 0});
    return SleepUntil(Clock::now() + std::chrono::milliseconds(ms), &stop);
}

}  // namespace pellrun
