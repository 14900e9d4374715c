// pellrun-cli: the tool's jobs from a terminal.
#include <CLI/CLI.hpp>

#include <iostream>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/terminal.h"
#include "cli/trace_option.h"

int main(int argc, char** argv) {
    pellrun::cli::UseUtf8Terminal();
    const std::vector<std::string> arguments = pellrun::cli::Utf8Arguments(argc, argv);
    std::vector<const char*> pointers;
    for (const std::string& argument : arguments)
        pointers.push_back(argument.c_str());

    CLI::App app{"Pellrun: load recordings into Zelmo voice modules and configure them"};
    app.allow_windows_style_options(false);  // "/tmp/x" is a path, not an option
    app.set_version_flag("--version", "pellrun-cli " PELLRUN_VERSION);
    app.require_subcommand(1);
    pellrun::cli::AddTraceOption(app);
    pellrun::cli::AddPortsCommand(app);
    pellrun::cli::AddDownloadCommand(app);
    pellrun::cli::AddConfigCommands(app);
    pellrun::cli::AddModuleCommands(app);
#ifdef PELLRUN_HAS_AUDIO
    pellrun::cli::AddConvertCommand(app);
#endif
    try {
        app.parse(static_cast<int>(pointers.size()), pointers.data());
    } catch (const CLI::ParseError& error) {
        return app.exit(error);
    }
    return pellrun::cli::ExitCode();
}
