// Opening the port and finding a module on it, as the connect command does.
#pragma once

#include <atomic>
#include <functional>
#include <string>

#include "core/link/link_result.h"

namespace pellrun {

class SerialPort;

inline constexpr int kFullSpeedBaud = 115200;
inline constexpr int kLowSpeedBaud = 9600;

struct Connection {
    int result = 0;        // 1 when connected
    LinkResult link;       // why not: the open's failure, or NoModule after three silent tries
    std::string portPath;  // the path opened (kept even when the open failed)
    std::string portName;  // the name asked for, as the operator gave it
    int baud = 0;
    bool noHandshake = false;  // connected without reading the module's answers
};

// Opens the named port on `port` at 115200 (9600 when `lowSpeed`) and runs the handshake up to
// three times, 100 ms apart, holding the port's exchange lock throughout. When no try succeeds
// the port is closed again. `refused` is told of each try that something other than a module
// answered (the front says the handshake failed). With `stop`, the tries end as soon as *stop is
// 1: the port is closed and the link says Stopped.
Connection ConnectModule(SerialPort& port, const std::string& portName, bool lowSpeed,
                         bool noHandshake, const std::function<void()>& refused,
                         const std::atomic<int>* stop = nullptr);

}  // namespace pellrun
