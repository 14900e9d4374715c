// What the layout plan says about the listed folder, shown in the window before any download: a
// capacity line under the recording list, and each row that cannot be downloaded with its reason
// as a tooltip and in a colour of its own (red: refused for its format; grey: cannot be read).
#pragma once

#include <QObject>
#include <QString>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/download/layout_plan.h"
#include "core/download/verify_mode.h"

class QLabel;

namespace pellrun::gui {

class CMainDlg;

inline constexpr int kBaudWhenNotConnected = 115200;
// The recording list's columns that show the plan: each row's number in the module, and its
// format or why it cannot be downloaded.
inline constexpr int kNumberColumn = 3;
inline constexpr int kFormatColumn = 4;

// "11025 Hz 8 位", ... for a format code of the file table.
QString RecordingFormatText(int formatCode);

class CPlanView : public QObject {
    Q_OBJECT
  public:
    // Made under the list when the window is set up: the list gives up a line of its height.
    static CPlanView& AttachTo(CMainDlg& window);
    // The window's view, or null before AttachTo.
    static CPlanView* Of(const CMainDlg& window);

    // Plans the listed files (their headers only) and shows the outcome in the list and the line.
    void ShowFolder(const std::vector<ListedFile>& files);
    // The line at the window's baud rate (the connected rate, 115200 when not connected) with the
    // verification the operator chose last.
    void UpdateLine();

    // A module on `port` ended showing the erase time `measuredMs` (ModuleEnd::eraseMs): the
    // line's estimate counts it from now on, while the window stays connected to that port.
    void ModuleEnded(const std::string& port, std::optional<int> measuredMs);

    const LayoutPlan& Plan() const { return plan_; }
    QLabel* Line() const { return line_; }
    // The files refused for their format (not those that cannot be read): what "转换格式…"
    // offers to convert.
    std::vector<std::filesystem::path> RefusedByFormat() const;

  private:
    explicit CPlanView(CMainDlg& window);
    void MarkRows();

    CMainDlg& window_;
    LayoutPlan plan_;
    QLabel* line_ = nullptr;
    EraseTime erase_;
    std::string erasePort_;  // where erase_ was measured
};

// "共 %d 个录音，%d 个不能下载，已用 %d KB / 8192 KB，预计下载 %d 分 %02d 秒（擦除按典型 45 ms
// 计）" (or "（擦除按实测 38 ms 计）" once a module has shown it), then "，完整校验 %d 分 %02d 秒"
// or "，快速校验 …" for the read-back; nothing more without one.
QString CapacityText(const LayoutPlan& plan, int baud, VerifyMode verify,
                     const EraseTime& erase = {});

}  // namespace pellrun::gui
