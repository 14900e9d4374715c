// One serial port as an object, with the six operations the rest of the tool speaks through.
//
// Several ports may be open at once, each its own object. Every operation holds the port's
// operation lock for its duration, so CloseComPort waits for a transfer another thread has in
// progress. Whole exchanges (a handshake, a configuration write or read, a play test, a download
// pass with its verification) hold the exchange lock from their first frame to their last, so
// the frames of two exchanges never mix on the line. Functions that take a SerialPort& and send
// frames assume the caller holds the exchange lock; ConnectModule and the download engine take it
// themselves.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "core/link/link_result.h"
#include "core/link/serial_trace.h"

namespace pellrun {

// One write or read: how many bytes moved, and this operation's own outcome with the OS's reason.
struct [[nodiscard]] Transfer {
    int count = -1;   // bytes moved; -1 when the operation failed outright
    LinkResult link;  // a write: ok only when every byte went; a read: ok unless it failed (-1)
};

// The OS's handle of an open port: a file descriptor on POSIX, a HANDLE on Windows.
using NativePort = std::intptr_t;
inline constexpr NativePort kNoNativePort = -1;

// The rates a port can be opened at, the same on every platform.
bool IsSupportedBaud(int baud);

class SerialPort {
  public:
    SerialPort() = default;
    ~SerialPort();  // closes
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    // Opens `path` at `baud`, 8N1, raw, exclusive, with both queues purged. Closes a port this
    // object holds first. On failure no port is open and the result says why.
    [[nodiscard]] LinkResult OpenComPort(const std::string& path, int baud);

    // Lets what was written leave the line, discards unread input, closes. Nothing when closed.
    void CloseComPort();

    // Discards both queues. Nothing when closed.
    void PurgeComPort();
    // Discards unread input only (late answers), leaving written output to leave the line.
    void PurgeInput();

    // Writes n bytes within n + 100 ms. The count written (fewer when the time ran out), or -1
    // when no port is open or the write fails; the link says why it fell short.
    Transfer Write(const std::uint8_t* bytes, int n);

    // Reads up to n bytes within n + 100 ms in all. The count received (0 on a silent line), or
    // -1 when no port is open or the read fails, with the link saying why. With `stop`, the read
    // ends early with what has arrived once *stop is 1 (it looks every 20 ms).
    Transfer Read(std::uint8_t* buffer, int n, const std::atomic<int>* stop = nullptr);

    // The same transfers as bare counts.
    [[nodiscard]] int WriteComPort(const std::uint8_t* bytes, int n) {
        return Write(bytes, n).count;
    }
    [[nodiscard]] int ReadComPort(std::uint8_t* buffer, int n,
                                  const std::atomic<int>* stop = nullptr) {
        return Read(buffer, n, stop).count;
    }

    // Waits until every byte written has left the port: at least until their wire time at the
    // port's rate has run (some ports report an empty queue while the bytes are still on their
    // way), then until the port's own queue is empty (bounded by the time those bytes take on the
    // line, plus a margin). With `stop`, fails as Stopped once *stop is 1 (it looks every 20 ms).
    // The wait goes to the trace.
    [[nodiscard]] LinkResult DrainOutput(const std::atomic<int>* stop = nullptr);

    bool IsOpen() const;
    // The path and rate of the last open, kept when it failed.
    const std::string& Path() const { return path_; }
    int Baud() const { return baud_; }

    // This port's trace sink; nullptr for none. The sink is called on whichever thread did the
    // work.
    void SetTrace(SerialTrace* sink) { trace_.store(sink); }
    // Waits until what was written has left the port, then sleeps `ms` milliseconds on the
    // steady clock; the pause goes to this port's trace.
    void Pause(int ms);
    // The same, ending early (false) once `stop` is 1, also while the line drains; it looks at
    // `stop` every 20 ms.
    [[nodiscard]] bool PauseUnlessStopped(int ms, const std::atomic<int>& stop);

    // Held for a whole exchange with the module.
    std::unique_lock<std::mutex> LockExchange() { return std::unique_lock(exchange_); }
    // Owns the lock only when no other exchange holds it.
    std::unique_lock<std::mutex> TryLockExchange() {
        return std::unique_lock(exchange_, std::try_to_lock);
    }

  private:
    void Trace(TraceEvent event) const;
    void CloseLocked();
    LinkResult DrainLine(const std::atomic<int>* stop);
    int ReadWithin(std::uint8_t* buffer, int n, const std::atomic<int>* stop, LinkResult& failure);
    void CountWireTime(std::chrono::steady_clock::time_point handedOver, int bytes);

    mutable std::mutex mutex_;  // one operation at a time
    std::mutex exchange_;       // one exchange at a time
    NativePort native_ = kNoNativePort;
    std::string path_;
    int baud_ = 0;
    std::chrono::steady_clock::time_point lineBusyUntil_{};  // the last written byte's wire time
    std::atomic<SerialTrace*> trace_{nullptr};
};

// 1 when COMk (POSIX: the k-th standard serial device) can be opened exclusively right now, else
// 0. Touches no open port.
int ProbeComPort(int k);

// 1 when the named port exists and can be opened exclusively right now. Touches no open port.
int ProbePortName(const std::string& name);

// The device path for a port name: "COM3" -> "\\.\COM3" on Windows; "ttyUSB0" -> "/dev/ttyUSB0"
// on POSIX; a name containing a path separator is used as it stands.
std::string PortPath(const std::string& name);
// The name an operator knows a port by, from its device path: "\\.\COM3" -> "COM3" on Windows;
// a POSIX device path stands as it is.
std::string PortName(const std::string& path);

// The ports that exist and probe as free, sorted by name as text ("COM10" before "COM2").
std::vector<std::string> CandidatePorts();

}  // namespace pellrun
