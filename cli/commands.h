// The subcommands of pellrun-cli. Each Add...Command registers its subcommands on the app, each
// with what it runs; main runs the one the command line chose and exits with the code it returns.
#pragma once

#include <CLI/CLI.hpp>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "cli/cli_options.h"
#include "core/download/layout_plan.h"

namespace pellrun::cli {

class Commands {
  public:
    using Run = std::function<int()>;  // the command's work; its result is the exit code

    void Add(CLI::App* command, Run run) { runs_.emplace_back(command, std::move(run)); }

    // Runs the command the command line chose; kExitUsage when it chose none.
    int RunParsed() const;

  private:
    std::vector<std::pair<CLI::App*, Run>> runs_;
};

// Each command reads the shared options when it runs, once the command line has filled them.
// ports_command.cpp: ports, labels
void AddPortsCommand(CLI::App& app, Commands& commands, const CliOptions& options);
// identify_command.cpp
void AddIdentifyCommand(CLI::App& app, Commands& commands, const CliOptions& options);
// download_command.cpp
void AddDownloadCommand(CLI::App& app, Commands& commands, const CliOptions& options);
// config_commands.cpp: config, channels, play
void AddConfigCommands(CLI::App& app, Commands& commands, const CliOptions& options);
// module_commands.cpp: list, extract, dump, verify
void AddModuleCommands(CLI::App& app, Commands& commands, const CliOptions& options);
#ifdef PELLRUN_HAS_AUDIO
void AddConvertCommand(CLI::App& app, Commands& commands);  // convert_command.cpp
#endif
void AddPlanCommands(CLI::App& app, Commands& commands);  // plan_commands.cpp: plan, image
#ifdef PELLRUN_HAS_RECORD
}  // namespace pellrun::cli
namespace pellrun {
class ProductionRecord;
struct RecordTarget;
}  // namespace pellrun
namespace pellrun::cli {
// record_command.cpp: record list, summary, target, station, and the global --record.
void AddRecordCommand(CLI::App& app, Commands& commands, CliOptions& options);
// The production record a command writes to: --record, else the RecordTarget setting, else
// records.db beside settings.ini. Null with `error` when it cannot be opened.
std::unique_ptr<ProductionRecord> OpenCommandRecord(const CliOptions& options, std::string& error);
// The RecordStation setting, else the host name.
std::string CommandStationName(const CliOptions& options);
// Where OpenCommandRecord opens it.
RecordTarget CommandRecordTarget(const CliOptions& options);
#endif

#ifdef PELLRUN_HAS_JOB
// job_commands.cpp: create, show, check
void AddJobCommand(CLI::App& app, Commands& commands, const CliOptions& options);
#endif

// The last line of a refusal that lists files which cannot be downloaded.
inline constexpr const char* kSkipRefusedHint = "加 --skip-refused 即跳过这些文件，其编号留空";
// Prints why nothing may be written for `plan` to stderr, its file names as a terminal may show
// them; a list of refused files ends with kSkipRefusedHint.
void PrintRefusal(const LayoutPlan& plan, PlanRefusal refusal);
// `files` with each name as a terminal may show it (TerminalSafe); the paths stay as listed.
std::vector<ListedFile> WithShownNames(std::vector<ListedFile> files);

}  // namespace pellrun::cli
