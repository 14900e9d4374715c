#include <iostream>

#include "cli/commands.h"
#include "core/link/serial_port.h"

namespace pellrun::cli {

namespace {
int g_exitCode = 0;
}

void SetExitCode(int code) {
    g_exitCode = code;
}
int ExitCode() {
    return g_exitCode;
}

void AddPortsCommand(CLI::App& app) {
    app.add_subcommand("ports", "List the serial ports that exist and are free")->callback([] {
        for (const auto& name : CandidatePorts())
            std::cout << name << "\n";
    });
}

}  // namespace pellrun::cli
