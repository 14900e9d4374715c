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
    int baud = 0;
    std::string statusText;  // "已连接上 COM3 115200" or "尝试连接状态 ..." when connected
};

// Opens the named port on `port` at 115200 (9600 when `lowSpeed`) and runs the handshake up to
// three times, 100 ms apart, holding the port's exchange lock throughout. When no try succeeds
// the port is closed again. `showMessage` shows the handshake's own failure message. With `stop`,
// the tries end as soon as *stop is 1: the port is closed and the link says Stopped.
Connection ConnectModule(SerialPort& port, const std::string& portName, bool lowSpeed,
                         bool noHandshake,
                         const std::function<void(const std::string&)>& showMessage,
                         const std::atomic<int>* stop = nullptr);

}  // namespace pellrun
