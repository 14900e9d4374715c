// The terminal's words for a download: every module end, failure and exchange line is made here
// from the station's values, and every exit code of a download is decided here.
#pragma once

#include <string>

#include "core/download/module_end_texts.h"
#include "core/download/station_events.h"

namespace pellrun::cli {

// Why a module failed or stopped, in the operator's words (ModuleProblemText), safe for a
// terminal: a file name's control characters are shown escaped.
std::string ShownProblemText(const ModuleEnd& end);

// The final line of a module on one port: "done (verified full, repaired 2 times)",
// "sent, not verified (no answer)", "stopped: …", "failed: …".
std::string ModuleEndLine(const ModuleEnd& end);

// The event line of a module's end on several ports: ModuleEndText, safe for a terminal.
std::string ModuleEndEvent(const ModuleEnd& end);

// The words the terminal shares with the windows (core/download/module_end_texts.h).
using pellrun::DeviceIdDoneText;
using pellrun::ExchangeText;
using pellrun::kFolderChangedText;
using pellrun::ProgressText;
using pellrun::StationStateText;

// How a module's end counts for the command's exit code (0 done; 4 link; 5 difference; 1 file;
// an unverified module is 0 only when the operator chose not to read answers).
int ExitCodeOf(const ModuleEnd& end, bool noHandshakeChosen);

// The worse of two exit codes: 0 < 1 < 3 < 4 < 5 < 128 + signal.
int WorseExitCode(int a, int b);

}  // namespace pellrun::cli
