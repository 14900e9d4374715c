// pellrun-cli: the tool's jobs from a terminal.
#include <CLI/CLI.hpp>

#include <csignal>
#include <iostream>

#include "cli/commands.h"
#include "cli/exit_codes.h"

int main(int argc, char** argv) {
#ifdef SIGPIPE
    std::signal(SIGPIPE, SIG_IGN);  // a closed stdout must not end a download midway
#endif
    CLI::App app{"Pellrun: load recordings into Zelmo voice modules and configure them"};
    app.require_subcommand(1);
    pellrun::cli::AddPortsCommand(app);
    pellrun::cli::AddDownloadCommand(app);
    pellrun::cli::AddConfigCommands(app);
    pellrun::cli::AddPlanCommands(app);
    app.footer(pellrun::cli::kExitCodesHelp);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        const int printed = app.exit(error);  // prints the help, or the error with a hint
        return printed == 0 ? pellrun::cli::kExitOk : pellrun::cli::kExitUsage;
    }
    return pellrun::cli::ExitCode();
}
