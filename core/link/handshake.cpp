#include "core/link/handshake.h"

#include <array>

#include "core/link/frames.h"
#include "core/link/serial_port.h"

namespace pellrun {

int Handshake(SerialPort& port, bool noHandshake,
              const std::function<void(const std::string&)>& showMessage) {
    SendFrame(port, kHandshakePreamble);
    port.Pause(5);
    SendFrame(port, ModeFrame(kModeRead));
    port.Pause(500);
    if (noHandshake) return 1;

    std::array<Byte, 128> answer{};
    const int count = port.ReadComPort(answer.data(), 127);
    if (count <= 0) return 0;
    if (answer[0] == 0xC0 && answer[1] == 0x06) return 1;
    port.PurgeComPort();
    showMessage(kHandshakeFailedText);
    return 0;
}

}  // namespace pellrun
