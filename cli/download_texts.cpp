#include "cli/download_texts.h"

#include <algorithm>
#include <cstdio>

#include "cli/exit_codes.h"
#include "cli/text_columns.h"

namespace pellrun::cli {

namespace {

std::string Hex6(std::uint32_t address) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%06X", address);
    return text;
}

std::string WithReason(const std::string& text, const LinkResult& link) {
    return link.osMessage.empty() ? text : text + "（" + link.osMessage + "）";
}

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

std::string VerifiedHowZh(VerifyMode mode) {
    switch (mode) {
        case VerifyMode::Full:
            return "完整校验";
        case VerifyMode::Quick:
            return "快速校验";
        case VerifyMode::Off:
            break;
    }
    return "未校验";
}

std::string Repairs(int repairs) {
    if (repairs == 0) return "";
    return repairs == 1 ? ", repaired once" : ", repaired " + std::to_string(repairs) + " times";
}

}  // namespace

std::string ModuleProblemText(const ModuleEnd& end) {
    if (end.outcome == ModuleOutcome::Stopped) return "下载已停止，本模块未完成";
    if (end.outcome == ModuleOutcome::Unverified) return "已发送，未能校验（无握手，模块无应答）";
    switch (end.failure) {
        case FailureKind::Link:
            if (end.unreadAddress)
                return WithReason(
                    "校验失败：模块没有回答地址 " + Hex6(*end.unreadAddress) + " 处的读取",
                    end.link);
            return WithReason(
                IsOpenFailure(end.link.error) ? "打开串口失败" : "下载失败，请检查设备连接",
                end.link);
        case FailureKind::File:
            return "下载失败：无法读取文件 " +
                   (end.file.empty() ? "" : TerminalSafe(end.file) + "：") + end.fileError;
        case FailureKind::Verification: {
            std::string text =
                "校验失败：地址 " + Hex6(end.firstDifference.value_or(0)) + " 处的数据与文件不符";
            if (end.recording > 0)
                text += "（第 " + std::to_string(end.recording) + " 段，" + TerminalSafe(end.file) +
                        "）";
            else if (!end.file.empty())
                text += "（" + TerminalSafe(end.file) + "）";
            return text;
        }
        case FailureKind::SettingsDamaged:
            return "模块设置被破坏";
        case FailureKind::ModuleGone:
            return "模块无应答：已拔出？";
        case FailureKind::LineErrors:
            return "线路误码率约 1/" +
                   std::to_string(LineErrorOneIn(end.lineErrorRate.value_or(0))) +
                   "，请检查接线、接地和终端电阻";
        case FailureKind::None:
            break;
    }
    return "";
}

std::string ModuleEndLine(const ModuleEnd& end) {
    switch (end.outcome) {
        case ModuleOutcome::Done:
            return "done (" + VerifiedHow(end.verified) + Repairs(end.repairs) + ")";
        case ModuleOutcome::Unverified:
            return "sent, not verified (no answer)";
        case ModuleOutcome::Stopped:
            return "stopped: " + ModuleProblemText(end);
        case ModuleOutcome::Failed:
            break;
    }
    std::string line = "failed: " + ModuleProblemText(end);
    if (end.tableErased) line += " (file table erased)";
    return line;
}

std::string DeviceIdDoneText(int id) {
    return "完成，设备ID " + std::to_string(id);
}

std::string ModuleEndEvent(const ModuleEnd& end) {
    switch (end.outcome) {
        case ModuleOutcome::Done: {
            std::string how = VerifiedHowZh(end.verified);
            if (end.repairs > 0) how += "，修复 " + std::to_string(end.repairs) + " 次";
            if (end.deviceId) return DeviceIdDoneText(*end.deviceId) + "（" + how + "）";
            return "完成（" + how + "）";
        }
        case ModuleOutcome::Unverified:
            return ModuleProblemText(end);
        case ModuleOutcome::Stopped:
            return "已停止，本模块未完成";
        case ModuleOutcome::Failed:
            break;
    }
    return "失败：" + ModuleProblemText(end) + (end.tableErased ? "（已擦除文件表）" : "");
}

std::string PhaseText(StationPhase phase, const std::string& file) {
    switch (phase) {
        case StationPhase::Connecting:
        case StationPhase::WaitingForModule:
            return "等待模块";
        case StationPhase::Writing:
            return file.empty() ? "正在下载" : "正在下载 " + file;
        case StationPhase::Verifying:
            return "正在校验";
        case StationPhase::Repairing:
            return "正在修复";
        case StationPhase::Rechecking:
            return "正在复查";
        case StationPhase::AwaitingNextModule:
            return "请更换模块";
    }
    return "";
}

std::string ExchangeText(ExchangeEvent event) {
    return event == ExchangeEvent::NewModule ? "检测到新模块" : "模块已是本文件夹的内容";
}

std::string ProgressText(std::uint64_t done, std::uint64_t total) {
    if (done >= total) return "100%";
    return std::to_string(done * 100 / total) + " %";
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
    return std::max(a, b);
}

}  // namespace pellrun::cli
