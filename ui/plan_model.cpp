#include "ui/plan_model.h"

#include <cmath>
#include <cstdio>

#include "core/download/verification.h"

namespace pellrun::ui {

namespace {

// "%d 分 %02d 秒".
std::string MinutesAndSeconds(double time) {
    const auto seconds = static_cast<int>(std::lround(time));
    char text[32];
    std::snprintf(text, sizeof text, "%d 分 %02d 秒", seconds / 60, seconds % 60);
    return text;
}

}  // namespace

std::string RecordingFormatText(int formatCode) {
    switch (formatCode) {
        case 0:
            return "11025 Hz 8 位";
        case 1:
            return "11025 Hz 16 位";
        case 2:
            return "22050 Hz 16 位";
        case 3:
            return "11025 Hz 4 位 ADPCM";
        default:
            return "未知格式 " + std::to_string(formatCode);
    }
}

PlanCells CellsOf(const PlannedRow& row) {
    PlanCells cells;
    cells.number = std::to_string(row.number);
    switch (row.verdict) {
        case Verdict::Accepted:
            cells.format = RecordingFormatText(row.formatCode);
            return cells;
        case Verdict::Refused:
            cells.tip = row.reason;
            cells.ink = RowInk::Refused;
            break;
        case Verdict::Unreadable:
            cells.tip = "不能读取：" + row.reason;
            cells.ink = RowInk::Unreadable;
            break;
    }
    cells.format = cells.tip;
    return cells;
}

std::string CapacityText(const LayoutPlan& plan, int baud, VerifyMode verify,
                         const EraseTime& erase) {
    const auto usedKb = (plan.usedBytes + 1023) / 1024;
    std::string text = "共 " + std::to_string(plan.rows.size()) + " 个录音，" +
                       std::to_string(plan.refusedCount()) + " 个不能下载，已用 " +
                       std::to_string(usedKb) + " KB / 8192 KB，预计下载 " +
                       MinutesAndSeconds(plan.EstimateSeconds(baud, erase.ms)) +
                       EraseTimeNote(erase);
    if (verify != VerifyMode::Off)
        text += std::string("，") + (verify == VerifyMode::Full ? "完整校验 " : "快速校验 ") +
                MinutesAndSeconds(VerifySeconds(plan, verify, baud));
    return text;
}

std::string ColoursText(bool convertOffered) {
    return convertOffered ? "红色：格式不能下载，可用“转换格式…”转换；灰色：文件不能读取。鼠标停在"
                            "文件上可看原因"
                          : "红色：格式不能下载；灰色：文件不能读取。鼠标停在文件上可看原因";
}

CapacityLine PlanModel::Line(const std::string& port, int baud, VerifyMode verify) const {
    if (plan_.rows.empty()) return {};
    const bool measuredHere = !port.empty() && port == erasePort_;
    CapacityLine line;
    line.text = CapacityText(plan_, baud > 0 ? baud : kBaudWhenNotConnected, verify,
                             measuredHere ? erase_ : EraseTime{});
    line.refused = !plan_.fits || plan_.tooMany();
    return line;
}

void PlanModel::ModuleEnded(const std::string& port, std::optional<int> measuredMs) {
    if (port != erasePort_) erase_ = {};
    erasePort_ = port;
    erase_ = EraseTimeAfter(erase_, measuredMs);
}

}  // namespace pellrun::ui
