#include "core/download/station_events.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace pellrun {

namespace {

// Six digits is a minimum width: 0x14FF gives "0x0014FF", while a full 32-bit value takes eight
// and still fits the buffer with its terminator.
std::string Hex6(std::uint32_t address) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%06X", address);
    return text;
}

}  // namespace

long LineErrorOneIn(double rate) {
    if (!(rate > 0)) return 0;
    const double n = 1 / rate;
    const double unit = std::pow(10.0, std::max(0.0, std::floor(std::log10(n)) - 1));
    return std::lround(std::round(n / unit) * unit);
}

const char* ModuleOutcomeName(ModuleOutcome outcome) {
    switch (outcome) {
        case ModuleOutcome::Done:
            return "done";
        case ModuleOutcome::Failed:
            return "failed";
        case ModuleOutcome::Stopped:
            return "stopped";
        case ModuleOutcome::Unverified:
            break;
    }
    return "unverified";
}

const char* FailureKindName(FailureKind failure) {
    switch (failure) {
        case FailureKind::Link:
            return "link";
        case FailureKind::File:
            return "file";
        case FailureKind::Verification:
            return "verification";
        case FailureKind::SettingsDamaged:
            return "settings_damaged";
        case FailureKind::ModuleGone:
            return "module_gone";
        case FailureKind::LineErrors:
            return "line_errors";
        case FailureKind::None:
            break;
    }
    return nullptr;
}

std::string ModuleEndError(const ModuleEnd& end) {
    switch (end.failure) {
        case FailureKind::Link:
            if (end.unreadAddress)
                return "no answer to the read at " + Hex6(*end.unreadAddress) + ": " +
                       Describe(end.link);
            return Describe(end.link);
        case FailureKind::File:
            return "file not readable: " + (end.file.empty() ? "" : end.file + ": ") +
                   end.fileError;
        case FailureKind::Verification:
            return "differs from the folder at " + Hex6(end.firstDifference.value_or(0));
        case FailureKind::SettingsDamaged:
            return "configuration block changed and not restored";
        case FailureKind::ModuleGone:
            return "no answer after an erase: the module was pulled?";
        case FailureKind::LineErrors: {
            return "line error rate about 1/" +
                   std::to_string(LineErrorOneIn(end.lineErrorRate.value_or(0))) +
                   ": check wiring, ground and termination";
        }
        case FailureKind::None:
            break;
    }
    return end.outcome == ModuleOutcome::Unverified ? "no answer: not read back" : "";
}

std::string ModuleEndFile(const ModuleEnd& end) {
    // A link failure with no difference noted gives an empty name even when end.file is set.
    return end.firstDifference || end.failure == FailureKind::File ? end.file : "";
}

}  // namespace pellrun
