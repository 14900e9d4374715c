// What the layout plan shows in the main window before any download: the recording list's
// columns (each row's number in the module, and its format or why it cannot be downloaded, in a
// colour of its own) and the capacity line under the list. Both windows draw these.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "core/download/layout_plan.h"
#include "core/download/verify_mode.h"

namespace pellrun::ui {

enum class ColumnAlign { Left, Centre };

struct ListColumn {
    const char* title;
    ColumnAlign align;
    int width;  // pixels at 96 dpi
};

// The recording list's columns, left to right: the three every window has, then the plan's.
inline constexpr int kNumberColumn = 3;
inline constexpr int kFormatColumn = 4;
inline constexpr std::array<ListColumn, 5> kRecordingColumns = {{
    {"录音文件", ColumnAlign::Left, 250},
    {"长度", ColumnAlign::Centre, 100},
    {"进度", ColumnAlign::Centre, 50},
    {"编号", ColumnAlign::Centre, 50},
    {"格式", ColumnAlign::Left, 250},
}};

// "11025 Hz 8 位", ..., "未知格式 7" for a format code of the file table.
std::string RecordingFormatText(int formatCode);

// How a row's text is drawn: refused rows red, rows that cannot be read grey.
enum class RowInk { Normal, Refused, Unreadable };

struct PlanCells {
    std::string number;  // its number in the module's file table
    std::string format;  // its format, or why it cannot be downloaded
    std::string tip;     // why it cannot be downloaded; empty for a row that can be
    RowInk ink = RowInk::Normal;
};
PlanCells CellsOf(const PlannedRow& row);

// "共 %d 个录音，%d 个不能下载，已用 %d KB / 8192 KB，预计下载 %d 分 %02d 秒（擦除按典型 45 ms
// 计）" (or "（擦除按实测 38 ms 计）" once a module has shown it), then "，完整校验 %d 分 %02d 秒"
// or "，快速校验 …" for the read-back; nothing more without one.
std::string CapacityText(const LayoutPlan& plan, int baud, VerifyMode verify,
                         const EraseTime& erase = {});

struct CapacityLine {
    std::string text;      // empty while the list is empty
    bool refused = false;  // the module cannot take the folder at all: said in red
};

// The line's tip: what the rows' colours mean (with 转换格式 where the window offers it).
std::string ColoursText(bool convertOffered);

// The plan of the listed folder, and the erase time a module on a port has shown, which the
// line's estimate counts while the window stays on that port.
class PlanModel {
  public:
    inline static constexpr int kBaudWhenNotConnected = 115200;

    // Plans the listed files (their headers only).
    void Replan(const std::vector<ListedFile>& files) { plan_ = PlanLayout(files); }
    const LayoutPlan& Plan() const { return plan_; }
    PlanCells Cells(std::size_t row) const { return CellsOf(plan_.rows.at(row)); }

    // The line at the connected rate (115200 when not connected, `port` empty) with the
    // verification chosen last.
    CapacityLine Line(const std::string& port, int baud, VerifyMode verify) const;
    // A module on `port` ended showing the erase time `measuredMs` (ModuleEnd::eraseMs).
    void ModuleEnded(const std::string& port, std::optional<int> measuredMs);

  private:
    LayoutPlan plan_;
    EraseTime erase_;
    std::string erasePort_;  // where erase_ was measured
};

}  // namespace pellrun::ui
