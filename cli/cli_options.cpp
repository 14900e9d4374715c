#include "cli/cli_options.h"

#include <iostream>

#include "core/link/trace_file.h"
#include "core/settings/counter.h"

namespace pellrun::cli {

CliOptions::CliOptions() = default;
CliOptions::~CliOptions() = default;

std::string CliOptions::SettingsPath() const {
    return settingsFile.empty() ? SettingsFilePath(GetExeDirectory()) : settingsFile;
}

const std::vector<PortLabel>& CliOptions::PortLabels() const {
    std::call_once(labelsRead_, [this] { labels_ = LoadPortLabels(SettingsPath()); });
    return labels_;
}

SerialTrace* CliOptions::TraceSink() const {
    return trace_.get();
}

bool CliOptions::OpenTrace(std::string& error) {
    auto writer = std::make_unique<TraceFileWriter>();
    writer->OnWriteFailure([path = traceFile](const std::string& reason) {
        std::cerr << "--trace: cannot write " << path << ": " << reason << "; the trace ends here"
                  << std::endl;
    });
    if (!writer->Open(traceFile, error)) return false;
    trace_ = std::move(writer);
    return true;
}

void AddSettingsAndTraceOptions(CLI::App& app, CliOptions& options) {
    app.add_option("--settings", options.settingsFile,
                   "The settings file (port labels, where the production record is kept, the "
                   "station name); default: the window's settings.ini")
        ->option_text("FILE");
    app.add_option("--trace", options.traceFile,
                   "Write every transfer and pause on the serial line to FILE (appended), "
                   "for a support request")
        ->option_text("FILE");
    app.parse_complete_callback([&options] {
        if (options.traceFile.empty()) return;
        std::string error;
        if (!options.OpenTrace(error))
            throw CLI::ValidationError("--trace",
                                       "cannot open " + options.traceFile + ": " + error);
    });
}

}  // namespace pellrun::cli
