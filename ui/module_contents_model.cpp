#include "ui/module_contents_model.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "core/download/file_table.h"
#include "core/link/os_reason_zh.h"

namespace pellrun::ui {

const std::array<const char*, kColumnCount> kContentsHeaders = {
    "编号", "格式", "时长(秒)", "起始地址", "结束地址", "表项", "与文件夹"};

namespace {

std::string Hex6(std::uint32_t address) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%06X", static_cast<unsigned>(address));
    return text;
}

std::string Seconds(double seconds) {
    char digits[32];
    const auto end =
        std::to_chars(digits, digits + sizeof digits, seconds, std::chars_format::fixed, 2);
    return std::string(digits, end.ptr);
}

std::string CheckText(const FileTable& table, const TableEntry& entry) {
    switch (JudgeEntry(table, entry)) {
        case EntryState::Ok:
            return "正确";
        case EntryState::Empty:
            return "空";
        case EntryState::CheckWrong:
            return "校验错";
        case EntryState::CopiesDiffer:
            return "两份不同";
        case EntryState::UnknownFormat:
            return "格式未知";
        case EntryState::EndBeyondFlash:
            return "结束地址超出存储器";
        case EntryState::EndBeforeStart:
            return "结束地址在起始地址之前";
        case EntryState::StartInTable:
            break;
    }
    return "起始地址在文件表内";
}

bool Overlaps(std::uint32_t sector, std::uint32_t start, std::uint32_t end) {
    return start < sector + kSectorSize && sector < end;
}

// How recording `number` compares with the folder. The module is read back whole, but only the
// lowest differing address and the sectors holding differences are kept: a row is "不同" when it
// holds the first difference or is the only recording in a differing sector, "可能不同" when it
// shares a differing sector with another.
std::string ComparedText(const LayoutPlan& plan, const FolderComparison& comparison, int number) {
    if (number < 1 || number > static_cast<int>(plan.rows.size())) return "文件夹中没有";
    if (!comparison.verify.comparison.differs) return "一致";
    if (comparison.recording == number) return "不同";
    const PlannedRow& row = plan.rows[static_cast<std::size_t>(number - 1)];
    if (!row.accepted()) return "未下载";
    bool shared = false;
    for (std::uint32_t sector : comparison.verify.comparison.sectors) {
        if (!Overlaps(sector, row.start, row.end)) continue;
        const auto others =
            std::count_if(plan.rows.begin(), plan.rows.end(), [&](const PlannedRow& other) {
                return other.accepted() && other.number != number &&
                       Overlaps(sector, other.start, other.end);
            });
        if (others == 0) return "不同";
        shared = true;
    }
    return shared ? "可能不同" : "一致";
}

std::string Trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

}  // namespace

std::string ContentsReadFailureText(const LinkResult& link, std::uint32_t address) {
    if (link.error == LinkError::Stopped) return "读取已停止";
    std::string text = "读取失败（地址 " + Hex6(address) + "）：";
    if (IsOpenFailure(link.error) || link.error == LinkError::WriteFailed ||
        link.error == LinkError::LineLost) {
        text += "串口无法使用";
        if (!link.osMessage.empty()) text += "（" + ChineseOsReasons(link.osMessage) + "）";
        return text + "。请检查 USB 转 RS-485 适配器是否插好，再重新连接设备";
    }
    return text +
           "模块无应答。请检查串口是否选对、接线是否牢靠、模块是否上电；线路较长或干扰较大时"
           "请改用低速连接（以无握手连接的模块无法读取）";
}

std::string SkipRefusedQuestion(const std::string& refusal) {
    return refusal + "\n是否按下载时跳过这些文件进行比较？";
}

bool ModuleContentsModel::Playable(int number) const {
    const TableEntry* entry = Entry(number);
    return entry != nullptr && EntryUsable(table_, *entry) && EntryBytes(*entry) > 0;
}

const TableEntry* ModuleContentsModel::Entry(int number) const {
    if (number < 1 || number > static_cast<int>(table_.entries.size())) return nullptr;
    return &table_.entries[static_cast<std::size_t>(number - 1)];
}

ContentsButtons ModuleContentsModel::Buttons(int selected, bool busy, bool previewPlaying) const {
    ContentsButtons buttons;
    const bool playable = !busy && Playable(selected);
    buttons.playOnModule = playable;
    buttons.preview = playable;
    buttons.exportAll = !busy && table_.headerOk && !table_.entries.empty();
    buttons.compare = !busy;
    buttons.stop = busy || previewPlaying;
    return buttons;
}

void ModuleContentsModel::ShowReadFailure(const LinkResult& link, std::uint32_t address) {
    status_ = ContentsReadFailureText(link, address);
}

void ModuleContentsModel::ShowTableRead(const TableRead& read) {
    if (!read.link) {
        ShowReadFailure(read.link, read.failedAddress);
        return;
    }
    table_ = read.table;
    ShowTable();
}

void ModuleContentsModel::ShowTable() {
    rows_.clear();
    comparedShown_ = false;
    if (table_.headerErased) {
        status_ = "模块中没有录音（文件表为空）";
        return;
    }
    if (!table_.headerOk) {
        status_ = "文件表已损坏";
        return;
    }
    int damaged = 0;
    for (const TableEntry& entry : table_.entries) {
        ContentsRow row;
        row.number = entry.number;
        row.playable = Playable(entry.number);
        row.cells[kNumber] = std::to_string(entry.number);
        row.cells[kCheck] = CheckText(table_, entry);
        if (!EntryUsable(table_, entry)) ++damaged;
        if (!entry.erased) {
            row.cells[kFormat] = RecordingFormatText(entry.formatCode);
            row.cells[kSeconds] = Seconds(RecordingSeconds(entry.formatCode, EntryBytes(entry)));
            row.cells[kStart] = Hex6(entry.start);
            row.cells[kEnd] = Hex6(entry.end);
        }
        rows_.push_back(row);
    }
    status_ = "共 " + std::to_string(table_.count) + " 段录音";
    if (damaged) status_ += "，其中 " + std::to_string(damaged) + " 段为空或已损坏";
}

void ModuleContentsModel::ShowPlay(int number, const PlayTestResult& result) {
    status_ = "第 " + std::to_string(number) + " 段：发送 " + Trimmed(result.sentText) + " 接收 " +
              Trimmed(result.receivedText);
}

void ModuleContentsModel::ShowExport(const ExtractResult& result, const std::string& folder) {
    if (!result.link) {
        ShowReadFailure(result.link, result.failedAddress);
        return;
    }
    if (!result.fileError.empty()) {
        status_ = "导出失败：" + ChineseOsReasons(result.fileError);
        return;
    }
    status_ = "已导出 " + std::to_string(result.written.size()) + " 段录音到 " + folder;
    if (!result.skipped.empty())
        status_ += "，" + std::to_string(result.skipped.size()) + " 段为空或已损坏未导出";
}

void ModuleContentsModel::ShowPreviewRead(int number, const FlashReadResult& read,
                                          const std::string& fileError) {
    if (!read.link) {
        ShowReadFailure(read.link, read.failedAddress);
        return;
    }
    if (!fileError.empty()) {
        status_ = ChineseOsReasons(fileError);
        return;
    }
    status_ = "正在试听第 " + std::to_string(number) + " 段";
}

void ModuleContentsModel::ShowPreviewEnd(bool failed, const std::string& why) {
    if (!failed)
        status_ = "试听结束";
    else
        status_ = why.empty() ? "试听失败" : why;  // a player that gives no reason of its own
}

ContentsNotice ModuleContentsModel::ShowComparison(const LayoutPlan& plan,
                                                   const FolderComparison& comparison) {
    const VerifyResult& verify = comparison.verify;
    comparedShown_ = comparison.fileError.empty() && verify.link.ok();
    if (comparedShown_)
        for (ContentsRow& row : rows_)
            row.cells[kCompared] = ComparedText(plan, comparison, row.number);
    if (!comparison.fileError.empty()) {
        status_ = comparison.file.empty() ? "比较失败：" + comparison.fileError
                                          : "比较失败：无法读取文件 " + comparison.file + "：" +
                                                ChineseOsReasons(comparison.fileError);
        return ContentsNotice::None;
    }
    if (!verify.link) {
        ShowReadFailure(verify.link, verify.failedAddress);
        return ContentsNotice::None;
    }
    if (!verify.comparison.differs) {
        status_ = "模块与文件夹一致";
        return ContentsNotice::Information;
    }
    status_ = "模块与文件夹不一致：地址 " + Hex6(verify.comparison.firstDifference) +
              " 处的数据与文件不符";
    if (comparison.recording > 0)
        status_ +=
            "（第 " + std::to_string(comparison.recording) + " 段，" + comparison.owner + "）";
    else if (!comparison.owner.empty())
        status_ += "（" + comparison.owner + "）";
    return ContentsNotice::Warning;
}

}  // namespace pellrun::ui
