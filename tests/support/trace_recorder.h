// Records what the serial layer did as short lines: "H" handshake preamble, "M0"/"M1" mode
// frames, "WE" write enable, "E 002000" sector erase, "PP 001010" page program, "S 001080 128"
// stream-write header, "D 128" the data after it, "CFGR" configuration read, "R 4" a read asked
// for 4 bytes, "P 35" a pause, "O" open, "C" close, "X <hex>" any other write.
// RawLines() gives the same trace byte for byte instead: "W C0 06 04 01" for each write, "R 4",
// "P 50" and "Purge", without opens and closes.
#pragma once

#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "core/link/serial_port.h"
#include "core/link/serial_trace.h"

namespace pellrun::testing {

// " C0 06 04 01": each byte as a blank and two hex digits.
inline std::string Hex(const std::vector<std::uint8_t>& bytes) {
    std::string text;
    for (const std::uint8_t byte : bytes) {
        char group[4];
        std::snprintf(group, sizeof group, " %02X", byte);
        text += group;
    }
    return text;
}

class TraceRecorder : public SerialTrace {
  public:
    // Records what `port` does for as long as the recorder lives.
    explicit TraceRecorder(SerialPort& port) : port_(port) { port_.SetTrace(this); }
    ~TraceRecorder() override { port_.SetTrace(nullptr); }
    TraceRecorder(const TraceRecorder&) = delete;
    TraceRecorder& operator=(const TraceRecorder&) = delete;

    void OnEvent(const TraceEvent& event) override {
        std::lock_guard lock(mutex_);
        events_.push_back(event);
        if (event.kind == TraceKind::Drain) return;  // a wait, not a transfer or a pause
        lines_.push_back(Describe(event));
        if (const std::string raw = Raw(event); !raw.empty()) rawLines_.push_back(raw);
        afterStreamHeader_ = lines_.back().rfind("S ", 0) == 0;
    }

    std::vector<std::string> Lines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    std::vector<std::string> RawLines() const {
        std::lock_guard lock(mutex_);
        return rawLines_;
    }
    std::vector<TraceEvent> Events() const {
        std::lock_guard lock(mutex_);
        return events_;
    }
    void Clear() {
        std::lock_guard lock(mutex_);
        lines_.clear();
        rawLines_.clear();
        events_.clear();
    }

  private:
    static std::string Address(const std::vector<std::uint8_t>& b, std::size_t at) {
        char text[8];
        std::snprintf(text, sizeof text, "%02X%02X%02X", b[at], b[at + 1], b[at + 2]);
        return text;
    }

    static std::string Raw(const TraceEvent& e) {
        switch (e.kind) {
            case TraceKind::Write:
                return "W" + Hex(e.bytes);
            case TraceKind::Read:
                return "R " + std::to_string(e.asked);
            case TraceKind::Pause:
                return "P " + std::to_string(e.asked);
            case TraceKind::Purge:
                return "Purge";
            default:
                return "";
        }
    }

    std::string Describe(const TraceEvent& e) const {
        switch (e.kind) {
            case TraceKind::Open:
                return "O";
            case TraceKind::Close:
                return "C";
            case TraceKind::Purge:
                return "U";
            case TraceKind::Pause:
                return "P " + std::to_string(e.asked);
            case TraceKind::Read:
                return "R " + std::to_string(e.asked);
            case TraceKind::Write:
            case TraceKind::Drain:
                break;
        }
        const auto& b = e.bytes;
        if (afterStreamHeader_) return "D " + std::to_string(b.size());
        if (b.size() == 8 && b[0] == 0x01 && b[1] == 0x06 && b[3] == 0x09) return "H";
        if (b.size() >= 4 && b[0] == 0xC0 && b[1] == 0x06) {
            if (b[3] == 0x00 || b[3] == 0x01) return b[3] == 0x00 ? "M0" : "M1";
            if (b[3] == 0x03 && b.size() == 5 && b[4] == 0x06) return "WE";
            if (b[3] == 0x03 && b.size() == 24 && b[4] == 0x02) return "PP " + Address(b, 5);
            if (b[3] == 0x07 && b.size() == 7) return "E " + Address(b, 4);
            if (b[3] == 0x08 && b.size() == 9)
                return "S " + Address(b, 4) + " " + std::to_string(b[7] * 256 + b[8]);
            if (b[3] == 0x02 && b.size() == 23) return "CFGR";
        }
        return "X" + Hex(b);
    }

    SerialPort& port_;
    mutable std::mutex mutex_;
    std::vector<TraceEvent> events_;
    std::vector<std::string> lines_;
    std::vector<std::string> rawLines_;
    bool afterStreamHeader_ = false;
};

}  // namespace pellrun::testing
