// Opening the port and finding a module on it, as the connect command does.
#pragma once

#include <functional>
#include <string>

namespace pellrun {

inline constexpr int kFullSpeedBaud = 115200;
inline constexpr int kLowSpeedBaud = 9600;

struct Connection {
    int result = 0;        // 1 when connected
    std::string portPath;  // the path opened (kept even when the open failed)
    int baud = 0;
    std::string statusText;  // "已连接上 COM3 115200" or "尝试连接状态 ..." when connected
};

// Opens the named port at 115200 (9600 when `lowSpeed`) and runs the handshake up to three times,
// 100 ms apart. Failures are shown through `showMessage`: "打开串口失败" when the port cannot be
// opened, "未找到设备" (after closing the port) when no try succeeded.
Connection ConnectModule(const std::string& portName, bool lowSpeed, bool noHandshake,
                         const std::function<void(const std::string&)>& showMessage);

}  // namespace pellrun
