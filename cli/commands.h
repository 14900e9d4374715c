// The subcommands of pellrun-cli. Each Add...Command registers itself on the app; the one that
// runs sets the process's exit code.
#pragma once

#include <CLI/CLI.hpp>
#include <memory>
#include <string>

namespace pellrun::cli {

void AddPortsCommand(CLI::App& app);
void AddDownloadCommand(CLI::App& app);  // download_command.cpp
void AddConfigCommands(CLI::App& app);   // config_commands.cpp: config, channels, play
void AddModuleCommands(CLI::App& app);   // module_commands.cpp: list, extract, dump, verify
#ifdef PELLRUN_HAS_AUDIO
void AddConvertCommand(CLI::App& app);  // convert_command.cpp
#endif
void AddPlanCommands(CLI::App& app);  // plan_commands.cpp: plan, image
#ifdef PELLRUN_HAS_RECORD
}  // namespace pellrun::cli
namespace pellrun {
class ProductionRecord;
}
namespace pellrun::cli {
// record_command.cpp: record list, summary, target, station, and the global --record.
void AddRecordCommand(CLI::App& app);
// The production record a command writes to: --record, else the RecordTarget setting, else
// records.db beside settings.ini. Null with `error` when it cannot be opened.
std::unique_ptr<ProductionRecord> OpenCommandRecord(std::string& error);
std::string RecordTargetOption();  // --record as given; empty without it
std::string CommandStationName();  // the RecordStation setting, else the host name
#endif

// The last line of a refusal that lists files which cannot be downloaded.
inline constexpr const char* kSkipRefusedHint = "加 --skip-refused 即跳过这些文件，其编号留空";
// Prints a refusal's text to stderr; a list of refused files ends with kSkipRefusedHint.
void PrintRefusal(std::string text, bool listsRefusedFiles);

void SetExitCode(int code);
int ExitCode();

}  // namespace pellrun::cli
