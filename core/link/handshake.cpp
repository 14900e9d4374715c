/*
 * Sends the preamble and the mode frame, gives the module time to answer, then judges the first
 * two bytes that come back. A stop is looked for during the wait and again after the read.
 */
#include "core/link/handshake.h"

#include <array>

#include "core/link/frames.h"
#include "core/link/serial_port.h"

namespace pellrun {

namespace {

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

int Handshake(SerialPort& port, bool noHandshake,
              const std::function<void(const std::string&)>& showMessage,
              const std::atomic<int>* stop) {
    SendFrame(port, kHandshakePreamble);
    port.Pause(5);
    SendFrame(port, ModeFrame(kModeRead));
    if (!WaitForAnswer(port, stop)) return 0;
    // Success here says only that the frames were sent and the wait ran out, not that a module is
    // present.
    if (noHandshake) return 1;

    std::array<Byte, 128> answer{};
    const int count = port.ReadComPort(answer.data(), 127, stop);
    // Silence shows no message, so a caller can try again quietly.
    if (count <= 0 || Stopped(stop)) return 0;
    if (answer[0] == 0xC0 && answer[1] == 0x06) return 1;
    // Purged before the message, so leftovers of the foreign answer are not taken for the next
    // try's.
    port.PurgeComPort();
    showMessage(kHandshakeFailedText);
    return 0;
}

}  // namespace pellrun
