#include "core/link/handshake.h"

#include <array>

#include "core/link/frames.h"
#include "core/link/serial_port.h"
#include "core/link/serial_trace.h"

namespace pellrun {

int Handshake(bool noHandshake, const std::function<void(const std::string&)>& showMessage) {
    SendFrame(kHandshakePreamble);
    Pause(5);
    SendFrame(ModeFrame(kModeRead));
    Pause(500);
    if (noHandshake) return 1;

    std::array<Byte, 128> answer{};
    const int count = ReadComPort(answer.data(), 127);
    if (count <= 0) return 0;
    if (answer[0] == 0xC0 && answer[1] == 0x06) return 1;
    PurgeComPort();
    showMessage(kHandshakeFailedText);
    return 0;
}

}  // namespace pellrun
