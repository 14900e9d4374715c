// What a link operation came to: ok, or what went wrong with the OS's reason for it.
#pragma once

#include <string>
#include <utility>

namespace pellrun {

enum class LinkError {
    None,
    NotOpen,       // no port is open
    PortMissing,   // the device does not exist
    PortBusy,      // another program (or another port object) holds it
    NoPermission,  // the operator may not open it
    BadSetting,    // the line settings (baud rate, ...) were refused
    TimedOut,      // fewer bytes moved than asked before the time ran out
    Garbled,       // an answer came, but not the answer to what was sent
    WriteFailed,   // the OS refused a write
    LineLost,      // the device went away (unplugged, hung up)
    NoModule,      // the port is open but no module answered
    Stopped,       // the operator stopped the job
};

struct [[nodiscard]] LinkResult {
    LinkError error = LinkError::None;
    std::string osMessage;  // the OS's reason (strerror / FormatMessage), or empty

    bool ok() const { return error == LinkError::None; }
    explicit operator bool() const { return ok(); }

    static LinkResult Ok() { return {}; }
    static LinkResult Fail(LinkError error, std::string osMessage = {}) {
        return {error, std::move(osMessage)};
    }
};

// Whether the error is one of opening the port (missing, busy, no permission, bad setting), as
// opposed to one of a transfer on an open port.
bool IsOpenFailure(LinkError error);

// A short English name of the error for logs and traces ("port busy").
const char* LinkErrorName(LinkError error);

// "port busy: Device or resource busy": the name, then the OS's reason when there is one.
std::string Describe(const LinkResult& result);

}  // namespace pellrun
