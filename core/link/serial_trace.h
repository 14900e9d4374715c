// An optional observer of everything a serial port does: each transfer and each pause.
// Tests record the exact frame-and-pause trace through it; a support trace file can use the same.
#pragma once

#include <chrono>
#include <cstdint>
#include <vector>

namespace pellrun {

// Drain: a wait for what was written to leave the line, its milliseconds in `asked` and 1 in
// `result` when it ended drained (0: stopped or failed).
enum class TraceKind { Open, Close, Purge, Write, Read, Pause, Drain };

struct TraceEvent {
    TraceKind kind;
    std::chrono::steady_clock::time_point time;
    std::vector<std::uint8_t> bytes;  // Write: bytes asked to be written; Read: bytes received
    int asked = 0;   // Write/Read: count asked; Pause, Drain: milliseconds; Open: baud
    int result = 0;  // the operation's result
};

class SerialTrace {
  public:
    virtual ~SerialTrace() = default;
    virtual void OnEvent(const TraceEvent& event) = 0;
};

}  // namespace pellrun
