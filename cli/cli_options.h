// The options every command shares (--settings, --record, --trace), filled by CLI11 and passed to
// the commands, with what follows from them: the settings file, its port labels, the trace sink.
#pragma once

#include <CLI/CLI.hpp>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/settings/port_labels.h"

namespace pellrun {
class SerialTrace;
class TraceFileWriter;
}  // namespace pellrun

namespace pellrun::cli {

class CliOptions {
  public:
    CliOptions();
    ~CliOptions();
    CliOptions(const CliOptions&) = delete;
    CliOptions& operator=(const CliOptions&) = delete;

    std::string settingsFile;  // --settings; empty: the window's settings.ini
    std::string recordTarget;  // --record; empty: the RecordTarget setting, else records.db
    std::string traceFile;     // --trace; empty: no trace

    // The settings file in use: --settings, else the one the window uses.
    std::string SettingsPath() const;
    // The labels kept in the settings file, read once.
    const std::vector<PortLabel>& PortLabels() const;
    // The trace file's sink for a command's port, or null without --trace.
    SerialTrace* TraceSink() const;

    // Opens the --trace file; false with the OS's reason in `error`.
    bool OpenTrace(std::string& error);

  private:
    std::unique_ptr<TraceFileWriter> trace_;  // lives until the program ends
    mutable std::once_flag labelsRead_;
    mutable std::vector<PortLabel> labels_;
};

// Adds --settings FILE and --trace FILE to `app`; the trace file is opened once the command line
// is parsed, before the command runs. A trace file that cannot be opened is a usage error.
void AddSettingsAndTraceOptions(CLI::App& app, CliOptions& options);

}  // namespace pellrun::cli
