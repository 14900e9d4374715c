// pellrun-cli: the tool's jobs from a terminal.
#include <CLI/CLI.hpp>

#include <csignal>
#include <iostream>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/exit_codes.h"
#include "cli/port_names.h"
#include "cli/terminal.h"

int main(int argc, char** argv) {
#ifdef SIGPIPE
    std::signal(SIGPIPE, SIG_IGN);  // a closed stdout must not end a download midway
#endif
    pellrun::cli::UseUtf8Terminal();
    const std::vector<std::string> arguments = pellrun::cli::Utf8Arguments(argc, argv);
    std::vector<const char*> pointers;
    for (const std::string& argument : arguments)
        pointers.push_back(argument.c_str());

    CLI::App app{"Pellrun: load recordings into Zelmo voice modules and configure them"};
    app.allow_windows_style_options(false);  // "/tmp/x" is a path, not an option
    app.set_version_flag("--version", "pellrun-cli " PELLRUN_VERSION);
    app.require_subcommand(1);
    pellrun::cli::Commands commands;
    pellrun::cli::CliOptions options;  // filled by the parse, read by the command it chose
    pellrun::cli::AddSettingsAndTraceOptions(app, options);
    pellrun::cli::AddPortsCommand(app, commands, options);
    pellrun::cli::AddIdentifyCommand(app, commands, options);
    pellrun::cli::AddDownloadCommand(app, commands, options);
    pellrun::cli::AddConfigCommands(app, commands, options);
    pellrun::cli::AddModuleCommands(app, commands, options);
#ifdef PELLRUN_HAS_AUDIO
    pellrun::cli::AddConvertCommand(app, commands);
#endif
    pellrun::cli::AddPlanCommands(app, commands);
#ifdef PELLRUN_HAS_JOB
    pellrun::cli::AddJobCommand(app, commands, options);
#endif
#ifdef PELLRUN_HAS_RECORD
    pellrun::cli::AddRecordCommand(app, commands, options);
#endif
    pellrun::cli::ResolvePortLabels(app, options);  // after every command is added
    app.footer(pellrun::cli::kExitCodesHelp);
    try {
        app.parse(static_cast<int>(pointers.size()), pointers.data());
    } catch (const CLI::ParseError& error) {
        const int printed = app.exit(error);  // prints the help, or the error with a hint
        return printed == 0 ? pellrun::cli::kExitOk : pellrun::cli::kExitUsage;
    }
    return commands.RunParsed();
}
