#include "core/link/connection.h"

#include "core/link/handshake.h"
#include "core/link/serial_port.h"
#include "core/link/serial_trace.h"

namespace pellrun {

Connection ConnectModule(const std::string& portName, bool lowSpeed, bool noHandshake,
                         const std::function<void(const std::string&)>& showMessage) {
    Connection connection;
    connection.portPath = PortPath(portName);
    connection.baud = lowSpeed ? kLowSpeedBaud : kFullSpeedBaud;
    if (OpenComPort(connection.portPath.c_str(), connection.baud) != 1) {
        showMessage("打开串口失败");
        return connection;
    }
    bool answered = false;
    for (int attempt = 0; attempt < 3 && !answered; ++attempt) {
        if (attempt > 0) Pause(100);
        answered = Handshake(noHandshake, showMessage) == 1;
    }
    if (!answered) {
        CloseComPort();
        showMessage("未找到设备");
        return connection;
    }
    connection.result = 1;
    connection.statusText = (noHandshake ? "尝试连接状态 " : "已连接上 ") + portName + " " +
                            std::to_string(connection.baud);
    return connection;
}

}  // namespace pellrun
