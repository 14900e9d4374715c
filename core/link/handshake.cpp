#include "core/link/handshake.h"

#include <array>

#include "core/link/frames.h"
#include "core/link/module_commands.h"
#include "core/link/serial_port.h"

namespace pellrun {

namespace {

constexpr int kAfterPreambleMs = 5;
constexpr int kAnswerWaitMs = 500;

bool Stopped(const std::atomic<int>* stop) {
    return stop != nullptr && stop->load() == 1;
}

// The time the module takes to answer; false when a stop ended it.
bool WaitForAnswer(SerialPort& port, const std::atomic<int>* stop) {
    if (stop == nullptr) {
        port.Pause(kAnswerWaitMs);
        return true;
    }
    return port.PauseUnlessStopped(kAnswerWaitMs, *stop);
}

}  // namespace

HandshakeResult Handshake(SerialPort& port, bool noHandshake, const std::atomic<int>* stop) {
    HandshakeResult result;
    result.link = SendFrame(port, kHandshakePreamble);
    if (!result.link) return result;
    port.Pause(kAfterPreambleMs);
    result.link = SendFrame(port, ModeFrame(kModeRead));
    if (!result.link) return result;
    result.sent = true;
    if (!WaitForAnswer(port, stop)) {
        result.link = LinkResult::Fail(LinkError::Stopped);
        return result;
    }
    if (noHandshake) {
        result.answered = 1;
        return result;
    }

    std::array<Byte, 128> answer{};
    const Transfer read = port.Read(answer.data(), 127, stop);
    if (Stopped(stop)) {
        result.link = LinkResult::Fail(LinkError::Stopped);
        return result;
    }
    result.link = read.link;
    if (read.count <= 0) return result;
    if (answer[0] == 0xC0 && answer[1] == 0x06) {
        result.answered = 1;
        return result;
    }
    port.PurgeComPort();
    result.refused = true;
    return result;
}

}  // namespace pellrun
