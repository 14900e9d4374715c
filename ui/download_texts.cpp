#include "ui/download_texts.h"

namespace pellrun::ui {

Severity SeverityOf(const ModuleEnd& end) {
    switch (end.outcome) {
        case ModuleOutcome::Done:
        case ModuleOutcome::Stopped:
            return Severity::Information;
        case ModuleOutcome::Unverified:
            return Severity::Warning;
        case ModuleOutcome::Failed:
            break;
    }
    return Severity::Error;
}

std::string PhaseLabelText(StationPhase phase) {
    switch (phase) {
        case StationPhase::WaitingForModule:
            return "正在握手，等待硬件连接...";
        case StationPhase::Verifying:
            return "正在校验...";
        case StationPhase::Repairing:
            return "正在修复...";
        case StationPhase::Rechecking:
            return "正在复查...";
        case StationPhase::AwaitingNextModule:
            return "请更换模块，等待新模块...";
        case StationPhase::Connecting:
        case StationPhase::Writing:
            break;
    }
    return {};
}

std::string SocketEndText(const ModuleEnd& end) {
    return end.outcome == ModuleOutcome::Stopped ? "已停止" : ModuleEndText(end);
}

}  // namespace pellrun::ui
