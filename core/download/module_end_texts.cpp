#include "core/download/module_end_texts.h"

#include <cstdio>

#include "core/link/os_reason_zh.h"

namespace pellrun {

namespace {

std::string Hex6(std::uint32_t address) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%06X", static_cast<unsigned>(address));
    return text;
}

std::string WithReason(const std::string& text, const LinkResult& link) {
    if (link.osMessage.empty()) return text;
    return text + "：" + ChineseOsReasons(link.osMessage);
}

}  // namespace

std::string PortFailureText(const LinkResult& failure) {
    return WithReason(IsOpenFailure(failure.error) ? "打开串口失败" : "下载失败，请检查设备连接",
                      failure);
}

std::string ModuleProblemText(const ModuleEnd& end) {
    if (end.outcome == ModuleOutcome::Stopped) return "下载已停止，本模块未完成";
    if (end.outcome == ModuleOutcome::Unverified) return "已发送，未能校验（无握手，模块无应答）";
    switch (end.failure) {
        case FailureKind::Link:
            if (end.unreadAddress)
                return WithReason(
                    "校验失败：模块没有回答地址 " + Hex6(*end.unreadAddress) + " 处的读取",
                    end.link);
            return PortFailureText(end.link);
        case FailureKind::File:
            return "下载失败：无法读取文件 " +
                   (end.file.empty() ? std::string() : end.file + "：") +
                   ChineseOsReasons(end.fileError);
        case FailureKind::Verification: {
            std::string text =
                "校验失败：地址 " + Hex6(end.firstDifference.value_or(0)) + " 处的数据与文件不符";
            if (end.recording > 0)
                text += "（第 " + std::to_string(end.recording) + " 段，" + end.file + "）";
            else if (!end.file.empty())
                text += "（" + end.file + "）";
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
    return {};
}

std::string CheckedText(const ModuleEnd& end) {
    std::string text;
    switch (end.verified) {
        case VerifyMode::Full:
            text = "完整校验";
            break;
        case VerifyMode::Quick:
            text = "快速校验";
            break;
        case VerifyMode::Off:
            text = "未校验";
            break;
    }
    if (end.repairs > 0) text += "，修复 " + std::to_string(end.repairs) + " 次";
    return text;
}

std::string DeviceIdDoneText(int id) {
    return "完成，设备ID " + std::to_string(id);
}

std::string ModuleEndText(const ModuleEnd& end) {
    switch (end.outcome) {
        case ModuleOutcome::Done:
            return (end.deviceId ? DeviceIdDoneText(*end.deviceId) : std::string("完成")) + "（" +
                   CheckedText(end) + "）";
        case ModuleOutcome::Unverified:
            return ModuleProblemText(end);
        case ModuleOutcome::Stopped:
            return "已停止，本模块未完成";
        case ModuleOutcome::Failed:
            break;
    }
    return "失败：" + ModuleProblemText(end) + (end.tableErased ? "（已擦除文件表）" : "");
}

std::string StationStateText(StationPhase phase, const std::string& file) {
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
    return {};
}

std::string ExchangeText(ExchangeEvent event) {
    return event == ExchangeEvent::NewModule ? "检测到新模块" : "模块已是本文件夹的内容";
}

std::string ProgressText(std::uint64_t done, std::uint64_t total) {
    if (done >= total) return "100%";
    return std::to_string(done * 100 / total) + " %";
}

}  // namespace pellrun
