#include <iostream>

#include "cli/commands.h"
#include "cli/exit_codes.h"
#include "core/link/serial_port.h"

namespace pellrun::cli {

int Commands::RunParsed() const {
    for (const auto& [command, run] : runs_) {
        if (command->parsed()) return run();
    }
    return kExitUsage;
}

void AddPortsCommand(CLI::App& app, Commands& commands) {
    CLI::App* ports = app.add_subcommand("ports", "List the serial ports that exist and are free");
    commands.Add(ports, [] {
        for (const auto& name : CandidatePorts())
            std::cout << name << "\n";
        return kExitOk;
    });
}

}  // namespace pellrun::cli
