/*
 * Connects the --trace option to one trace writer shared by the whole program. Parsing fills the
 * path and then opens the writer, so TraceSink gives null until parsing has completed.
 */
#include "cli/trace_option.h"

#include <iostream>
#include <memory>
#include <string>

#include "core/link/trace_file.h"

namespace pellrun::cli {

namespace {

// Declared before g_trace and so destroyed after it: the writer's failure message can still read
// the path during shutdown.
std::string g_tracePath;
std::unique_ptr<TraceFileWriter> g_trace;  // lives until the program ends

}  // namespace

void AddTraceOption(CLI::App& app) {
    app.add_option("--trace", g_tracePath,
                   "Write every transfer and pause on the serial line to FILE (appended), "
                   "for a support request")
        ->option_text("FILE");
    app.parse_complete_callback([] {
        if (g_tracePath.empty()) return;
        auto writer = std::make_unique<TraceFileWriter>();
        writer->OnWriteFailure([](const std::string& reason) {
            std::cerr << "--trace: cannot write " << g_tracePath << ": " << reason
                      << "; the trace ends here" << std::endl;
        });
        std::string error;
        if (!writer->Open(g_tracePath, error)) {
            throw CLI::ValidationError("--trace", "cannot open " + g_tracePath + ": " + error);
        }
        // Stored only after a successful open, so TraceSink never hands out a writer whose file
        // failed to open.
        g_trace = std::move(writer);
    });
}

SerialTrace* TraceSink() {
    return g_trace.get();
}

}  // namespace pellrun::cli
