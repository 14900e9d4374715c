// The one process-wide serial port and its six operations.
//
// Every operation holds the port lock for its duration, so CloseComPort waits for a transfer
// that another thread has in progress. Nothing keeps whole frame sequences of two threads apart.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pellrun {

// Opens `path` at `baud`, 8N1, raw, exclusive. Closes a port already open first.
// Returns 1 when open and configured; 0 on any failure, and then no port is open.
int OpenComPort(const char* path, int baud);

// Purges and closes the open port; does nothing when none is open.
void CloseComPort();

// Aborts pending transfers and discards both queues of the open port.
void PurgeComPort();

// Writes n bytes; waits at most n + 100 ms. Returns the count written (fewer when the time ran
// out), or -1 when no port is open or the write fails.
int WriteComPort(const std::uint8_t* bytes, int n);

// Reads up to n bytes; waits at most n + 100 ms in all. Returns the count received (0 on a silent
// line), or -1 when no port is open or the read fails.
int ReadComPort(std::uint8_t* buffer, int n);

// Whether a write on the calling thread failed (-1, or fewer bytes than asked) since the last
// call; clears the mark. Writers that send without waiting for answers use it to tell a pass
// that reached the module from one that did not.
bool TakeWriteFailure();

// 1 when COMk (POSIX: the k-th candidate device name) can be opened exclusively right now, else 0.
// Never touches the open port.
int ProbeComPort(int k);

// 1 when the named port exists and can be opened exclusively right now. Never touches the open
// port.
int ProbePortName(const std::string& name);

// The device path for a port name: "COM3" -> "\\.\COM3" on Windows; "ttyUSB0" -> "/dev/ttyUSB0" on
// POSIX; a name containing a path separator is used as it stands.
std::string PortPath(const std::string& name);

// The ports that exist and probe as free, sorted by name as text ("COM10" before "COM2").
std::vector<std::string> CandidatePorts();

}  // namespace pellrun
