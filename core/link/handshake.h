// The handshake that tells whether a module answers on the open port.
#pragma once

#include <atomic>

#include "core/link/link_result.h"

namespace pellrun {

class SerialPort;

struct [[nodiscard]] HandshakeResult {
    int answered = 0;      // 1 when the answer began C0 06, or when answers are not read
    bool refused = false;  // something else answered; the port has been purged
    bool sent = false;     // both frames were written whole
    LinkResult link;       // a write or read of the port that failed, or Stopped
};

// Preamble, 5 ms, mode frame 0x00, 500 ms, then (unless `noHandshake`) read up to 127 bytes.
// With `stop`, the wait and the read end as soon as *stop is 1, and the link says Stopped. A
// write that fails ends the handshake at once. The caller holds the port's exchange lock.
HandshakeResult Handshake(SerialPort& port, bool noHandshake,
                          const std::atomic<int>* stop = nullptr);

}  // namespace pellrun
