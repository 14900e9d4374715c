#include "core/link/connection.h"

#include "core/link/handshake.h"
#include "core/link/serial_port.h"

namespace pellrun {

Connection ConnectModule(SerialPort& port, const std::string& portName, bool lowSpeed,
                         bool noHandshake, const std::function<void()>& refused,
                         const std::atomic<int>* stop) {
    const auto exchange = port.LockExchange();
    Connection connection;
    connection.portPath = PortPath(portName);
    connection.portName = portName;
    connection.baud = lowSpeed ? kLowSpeedBaud : kFullSpeedBaud;
    connection.link = port.OpenComPort(connection.portPath, connection.baud);
    if (!connection.link) return connection;
    const std::atomic<int> never{0};
    const std::atomic<int>& stopFlag = stop != nullptr ? *stop : never;
    const auto stopped = [&stopFlag] { return stopFlag.load() == 1; };
    bool answered = false;
    for (int attempt = 0; attempt < 3 && !answered && !stopped(); ++attempt) {
        if (attempt > 0 && !port.PauseUnlessStopped(100, stopFlag)) break;
        const HandshakeResult tried = Handshake(port, noHandshake, stop);
        if (tried.refused && refused) refused();
        answered = tried.answered == 1;
    }
    if (!answered || stopped()) {
        port.CloseComPort();
        connection.link = LinkResult::Fail(stopped() ? LinkError::Stopped : LinkError::NoModule);
        return connection;
    }
    connection.result = 1;
    connection.noHandshake = noHandshake;
    return connection;
}

}  // namespace pellrun
