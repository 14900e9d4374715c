// Records the serial layer's writes, reads and pauses as short lines ("W C0 06 04 01", "P 50",
// "R 4") so a test can compare a whole frame-and-pause sequence at once.
#pragma once

#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "link/serial_trace.h"

namespace pellrun::testing {

// Puts a space before each byte, so "W" + Hex({0xC0, 0x06}) gives "W C0 06". The four-byte buffer
// just holds a space, two digits and the terminator.
inline std::string Hex(const std::vector<std::uint8_t>& bytes) {
    std::string text;
    for (const auto byte : bytes) {
        char group[4];
        std::snprintf(group, sizeof group, " %02X", byte);
        text += group;
    }
    return text;
}

// Receives the serial trace from construction to destruction. The destructor sets the trace to
// null and does not restore an earlier one, so recorders must not overlap.
class TraceRecorder : public SerialTrace {
  public:
    TraceRecorder() { SetSerialTrace(this); }
    ~TraceRecorder() override { SetSerialTrace(nullptr); }

    void OnEvent(const TraceEvent& event) override {
        std::lock_guard lock(mutex_);
        switch (event.kind) {
            case TraceKind::Write:
                lines_.push_back("W" + Hex(event.bytes));
                break;
            case TraceKind::Read:
                // Logs the amount asked for, not what arrived.
                lines_.push_back("R " + std::to_string(event.asked));
                break;
            case TraceKind::Pause:
                lines_.push_back("P " + std::to_string(event.asked));
                break;
            case TraceKind::Purge:
                lines_.push_back("Purge");
                break;
            default:
                break;
        }
    }

    std::vector<std::string> Lines() const {
        // Copies under the lock, so a test can look while events still come in.
        std::lock_guard lock(mutex_);
        return lines_;
    }

  private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

}  // namespace pellrun::testing
