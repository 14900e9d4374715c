// How every command that talks to a module reaches it: the port options, the connection as the
// connect command makes it, the port's exchange lock for the whole job, and the signal scope.
#pragma once

#include <CLI/CLI.hpp>
#include <functional>
#include <string>

#include "cli/cli_options.h"
#include "cli/signal_scope.h"

namespace pellrun {
class SerialPort;
}

namespace pellrun::cli {

struct LinkOptions {
    const CliOptions* shared = nullptr;  // the command line's shared options (--trace)
    std::string port;
    bool lowSpeed = false;
    bool noHandshake = false;
};

// --port and --low-speed; with `offerNoHandshake` also --no-handshake. `link` keeps `shared`.
void AddLinkOptions(CLI::App* command, LinkOptions& link, const CliOptions& shared,
                    bool offerNoHandshake);

using ModuleJob = std::function<int(SerialPort& port, const SignalScope& signals)>;

// Connects as the connect command does, then runs `job` holding the port's exchange lock, and
// closes the port (what was written leaves the line first). The port reports to the --trace
// file. The job is told of a signal caught meanwhile (also during the connection) through
// `signals`. The exit code: 4 after reporting a connection that failed; 128 + the signal when one
// was caught; else the job's.
int WithModule(const LinkOptions& link, const ModuleJob& job);

}  // namespace pellrun::cli
