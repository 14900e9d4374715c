// pellrun-cli: the tool's jobs from a terminal.
#include <CLI/CLI.hpp>

#include <iostream>

#include "cli/commands.h"

int main(int argc, char** argv) {
    CLI::App app{"Pellrun: load recordings into Zelmo voice modules and configure them"};
    app.require_subcommand(1);
    pellrun::cli::AddPortsCommand(app);
    pellrun::cli::AddDownloadCommand(app);
    pellrun::cli::AddConfigCommands(app);
#ifdef PELLRUN_HAS_AUDIO
    pellrun::cli::AddConvertCommand(app);
#endif
    CLI11_PARSE(app, argc, argv);
    return pellrun::cli::ExitCode();
}
