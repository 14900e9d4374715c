// What each platform's serial port provides to SerialPort (serial_port_posix.cpp,
// serial_port_win32.cpp). SerialPort adds the locks, the trace and the failure bookkeeping.
#pragma once

#include <cstdint>
#include <string>

#include "core/link/link_result.h"
#include "core/link/serial_port.h"

namespace pellrun::native {

// Opens `path` exclusively, applies `baud` (already checked against the table), 8N1, raw mode and
// the time-outs, and purges both queues.
LinkResult Open(const std::string& path, int baud, NativePort& port);
// Written output is drained (bounded), unread input discarded, then the port closed.
void DrainAndClose(NativePort port, int baud);
void Purge(NativePort port);
void PurgeInput(NativePort port);
LinkResult Drain(NativePort port, int baud);
// Counts as WriteComPort / ReadComPort give them: a write within n + 100 ms, a read within
// `timeoutMs` in all (0: only what has already arrived). `failure` says why when the OS refused
// the transfer (the count is then -1, or the bytes that moved before); a time-out leaves it alone.
int Write(NativePort port, const std::uint8_t* bytes, int n, LinkResult& failure);
int Read(NativePort port, std::uint8_t* buffer, int n, int timeoutMs, LinkResult& failure);

}  // namespace pellrun::native
