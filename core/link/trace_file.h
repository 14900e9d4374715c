// The support trace: one text line per transfer and pause on the port, written to a file that an
// operator can send with a question and a program can read. The first line is
// "# Pellrun serial trace, started <UTC time>"; every other line holds six fields separated by
// tabs: the UTC time ("2027-01-02T21:31:55.123Z"), the milliseconds since the trace started, the
// direction ("->" to the module, "<-" from it, "--" for pauses and port events), the byte count,
// what the bytes mean ("stream write 256 bytes at 0x001080", "erase sector 0x002000",
// "handshake answer", "pause 35 ms"), and every byte in upper-case hex. Port events leave the
// count and the bytes empty.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <mutex>
#include <span>
#include <string>

#include "core/link/serial_trace.h"

namespace pellrun {

// The bytes as "C0 06 04 00", every one of them.
std::string TraceHex(std::span<const std::uint8_t> bytes);

// What each transfer means, told from the bytes and from the frames written before it (the data
// after a stream-write header, the answer to a handshake, an erase, a read or a play frame).
class FrameMeaning {
  public:
    std::string OfWrite(std::span<const std::uint8_t> bytes);
    std::string OfRead(std::span<const std::uint8_t> bytes, int asked);

  private:
    enum class Awaiting { Nothing, HandshakeAnswer, EraseAnswer, ReadAnswer, ModbusAnswer };
    int streamDataDue_ = 0;  // bytes announced by the last stream-write header
    std::uint32_t streamAddress_ = 0;
    Awaiting awaiting_ = Awaiting::Nothing;
};

// The sink that writes the support trace file. Safe to call from several threads; each line is
// flushed as it is written, so a trace ends with the last transfer even when the program does not.
class TraceFileWriter : public SerialTrace {
  public:
    TraceFileWriter() = default;
    ~TraceFileWriter() override;
    TraceFileWriter(const TraceFileWriter&) = delete;
    TraceFileWriter& operator=(const TraceFileWriter&) = delete;

    // Opens (appends to) `path` and writes a first line naming the program and the time. False,
    // with the OS's reason in `error`, when the file cannot be opened; a symbolic link is refused
    // (appending would write into whatever file it points to).
    bool Open(const std::string& path, std::string& error);
    // `report` is told once, with the OS's reason, when a line cannot be written (a full disk):
    // the trace ends there, and the work on the port goes on as it would without a trace. Set it
    // before Open.
    void OnWriteFailure(std::function<void(const std::string& reason)> report);
    void Close();
    bool IsOpen() const;

    void OnEvent(const TraceEvent& event) override;

    // One trace line for `event`, as written to the file (without its line end).
    std::string Line(const TraceEvent& event);

  private:
    void WriteLine(const std::string& line);  // under mutex_

    mutable std::mutex mutex_;
    std::FILE* file_ = nullptr;
    bool writeFailed_ = false;
    std::function<void(const std::string& reason)> reportWriteFailure_;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    std::chrono::system_clock::time_point startUtc_ = std::chrono::system_clock::now();
    FrameMeaning meaning_;
};

}  // namespace pellrun
