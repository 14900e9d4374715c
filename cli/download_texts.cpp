#include "cli/download_texts.h"

#include <algorithm>

#include "cli/exit_codes.h"
#include "cli/text_columns.h"

namespace pellrun::cli {

namespace {

// No default label, so that a compiler can warn when a new mode is left out; Off leaves the switch
// and gets the final text.
std::string VerifiedHow(VerifyMode mode) {
    switch (mode) {
        case VerifyMode::Full:
            return "verified full";
        case VerifyMode::Quick:
            return "verified quick: table and chunk edges only";
        case VerifyMode::Off:
            break;
    }
    return "not verified";
}

// Empty for zero, so a module that needed no repair shows its check alone.
std::string Repairs(int repairs) {
    if (repairs == 0) return "";
    return repairs == 1 ? ", repaired once" : ", repaired " + std::to_string(repairs) + " times";
}

}  // namespace

std::string ShownProblemText(const ModuleEnd& end) {
    return TerminalSafe(ModuleProblemText(end));
}

std::string ModuleEndEvent(const ModuleEnd& end) {
    return TerminalSafe(ModuleEndText(end));
}

std::string ModuleEndLine(const ModuleEnd& end) {
    switch (end.outcome) {
        case ModuleOutcome::Done:
            return "done (" + VerifiedHow(end.verified) + Repairs(end.repairs) + ")";
        case ModuleOutcome::Unverified:
            return "sent, not verified (no answer)";
        case ModuleOutcome::Stopped:
            return "stopped: " + ShownProblemText(end);
        case ModuleOutcome::Failed:
            break;
    }
    std::string line = "failed: " + ShownProblemText(end);
    if (end.tableErased) line += " (file table erased)";
    return line;
}

int ExitCodeOf(const ModuleEnd& end, bool noHandshakeChosen) {
    switch (end.outcome) {
        case ModuleOutcome::Done:
        case ModuleOutcome::Stopped:
            return kExitOk;
        case ModuleOutcome::Unverified:
            return noHandshakeChosen ? kExitOk : kExitLinkFailed;
        case ModuleOutcome::Failed:
            break;
    }
    switch (end.failure) {
        case FailureKind::Link:
        case FailureKind::ModuleGone:
        case FailureKind::LineErrors:
            return kExitLinkFailed;
        case FailureKind::Verification:
        case FailureKind::SettingsDamaged:
            return kExitDifference;
        case FailureKind::File:
        case FailureKind::None:
            break;
    }
    return kExitFailed;
}

int WorseExitCode(int a, int b) {
    // Works because the codes are numbered by severity: 4 and 5 give 5, and 130 beats both. A new
    // code needs a number that fits this order.
    return std::max(a, b);
}

}  // namespace pellrun::cli
