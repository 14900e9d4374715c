// "Which socket is this?": the module on a port plays one of its recordings so the operator hears
// which one it is. Used by the CLI's identify and the multi-port window's per-row button.
#pragma once

#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include "core/config/play_test.h"
#include "core/link/link_result.h"

namespace pellrun {

class SerialPort;

struct IdentifyRequest {
    std::string portName;        // as --port takes it (a label already resolved)
    int recording = 1;           // 1 to 240
    std::optional<int> address;  // the device ID to play at; none: the module's own, read first
    bool lowSpeed = false;
};

struct IdentifyResult {
    LinkResult link;                 // why the module could not be reached; ok when it was
    int handshakeRefusals = 0;       // tries that something other than a module answered
    int address = 0;                 // where the play frame went
    bool addressFromModule = false;  // read from the module's configuration block
    PlayTestResult play;             // sent and received bytes, and the echo's check

    // The module was reached and echoed the play request.
    bool Played() const { return link.ok() && play.Succeeded(); }
};

// The device ID a module answers to when its configuration holds none.
inline constexpr int kFactoryDeviceId = 1;

// Connects as the connect command does, reads the module's device ID unless one is given (a
// module whose settings are erased or unreadable is asked at kFactoryDeviceId), sends the play
// frame for `recording` as the play test does and closes the port again. `port` must not be open
// for another exchange. With `stop`, the handshake's tries end as soon as *stop is 1 and the link
// says Stopped.
IdentifyResult IdentifyModule(SerialPort& port, const IdentifyRequest& request,
                              const std::atomic<int>* stop = nullptr);

}  // namespace pellrun
