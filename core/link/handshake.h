// The handshake that tells whether a module answers on the open port.
#pragma once

#include <atomic>
#include <functional>
#include <string>

namespace pellrun {

class SerialPort;

inline constexpr const char* kHandshakeFailedText = "与设备握手失败,请重新连接!";

// Preamble, 5 ms, mode frame 0x00, 500 ms, then (unless `noHandshake`) read up to 127 bytes.
// Returns 1 when the answer begins C0 06 or when answers are not read; 0 on silence, and 0 after
// purging and showing the failure message when something else answered. With `stop`, the wait
// and the read end as soon as *stop is 1, and the handshake returns 0. The caller holds the
// port's exchange lock.
int Handshake(SerialPort& port, bool noHandshake,
              const std::function<void(const std::string&)>& showMessage,
              const std::atomic<int>* stop = nullptr);

}  // namespace pellrun
