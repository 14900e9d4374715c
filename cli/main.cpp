// pellrun-cli: the tool's jobs from a terminal.
#include <CLI/CLI.hpp>

#include <iostream>

#include "cli/commands.h"
#include "cli/trace_option.h"

int main(int argc, char** argv) {
    CLI::App app{"Pellrun: load recordings into Zelmo voice modules and configure them"};
    app.set_version_flag("--version", "pellrun-cli " PELLRUN_VERSION);
    app.require_subcommand(1);
    pellrun::cli::AddTraceOption(app);
    pellrun::cli::AddPortsCommand(app);
    pellrun::cli::AddDownloadCommand(app);
    pellrun::cli::AddConfigCommands(app);
    CLI11_PARSE(app, argc, argv);
    return pellrun::cli::ExitCode();
}
