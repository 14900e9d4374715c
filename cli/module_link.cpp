#include "cli/module_link.h"

#include <iostream>

#include "cli/exit_codes.h"
#include "cli/link_texts.h"
#include "core/link/connection.h"
#include "core/link/serial_port.h"

namespace pellrun::cli {

void AddLinkOptions(CLI::App* command, LinkOptions& link, const CliOptions& shared,
                    bool offerNoHandshake) {
    link.shared = &shared;
    command->add_option("--port", link.port, "Serial port (COM3, ttyUSB0 or a path)")->required();
    command->add_flag("--low-speed", link.lowSpeed, "Open the port at 9600 instead of 115200");
    if (offerNoHandshake) {
        command->add_flag("--no-handshake", link.noHandshake,
                          "Do not read the module's answers (nor a configuration read's)");
    }
}

int WithModule(const LinkOptions& link, const ModuleJob& job) {
    const SignalScope signals;  // from the start: a stop during the handshake stops the job
    SerialPort port;
    port.SetTrace(link.shared != nullptr ? link.shared->TraceSink() : nullptr);
    const Connection connection =
        ConnectModule(port, link.port, link.lowSpeed, link.noHandshake,
                      [] { std::cerr << kHandshakeFailedText << std::endl; });
    if (connection.result != 1) {
        std::cerr << ConnectFailureText(connection.link, link.port) << std::endl;
        return signals.ExitCode() != 0 ? signals.ExitCode() : kExitLinkFailed;
    }
    int code = kExitOk;
    {
        const auto exchange = port.LockExchange();
        code = job(port, signals);
    }
    port.CloseComPort();
    return signals.ExitCode() != 0 ? signals.ExitCode() : code;
}

}  // namespace pellrun::cli
