// The global --trace FILE: every command's port reports its transfers and pauses to the support
// trace file.
#pragma once

#include <CLI/CLI.hpp>

namespace pellrun {
class SerialTrace;
}

namespace pellrun::cli {

// Adds --trace FILE to `app`; the file is opened once the command line is parsed, before the
// command runs. A file that cannot be opened ends the program with a usage error.
void AddTraceOption(CLI::App& app);

// The trace file's sink for a command's port, or null without --trace.
SerialTrace* TraceSink();

}  // namespace pellrun::cli
