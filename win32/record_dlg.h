// CRecordDlg: 生产记录 (template 161), the production record's rows newest first, filtered by
// outcome, port, batch and operator, with the footer of counts over the same filter; 导出 CSV in
// the Chinese or the machine form, and 生成报表…, which writes the HTML report and opens it with
// the shell. What it reads, how each cell reads, the footer and the files come from
// ui::RecordPageModel, whose queries and files run on workers of its own.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "ui/record_page_model.h"
#include "win32/dialog_base.h"
#include "win32/record_charts.h"

namespace pellrun::win32 {

// What a save box asks for.
struct SaveBox {
    std::wstring title;
    std::wstring suggested;  // the file name it starts with
    std::wstring filter;     // "CSV 文件 (*.csv)\0*.csv\0" as GetSaveFileNameW takes it
    std::wstring extension;  // added to a name typed without one
};

// Asks where to save; nothing when cancelled. The system's save box by default; tests put their
// own in place, so no box blocks them.
using SaveFileChooser =
    std::function<std::optional<std::filesystem::path>(HWND owner, const SaveBox& box)>;
std::optional<std::filesystem::path> ChooseSaveFile(HWND owner, const SaveBox& box);

// Shows a written file to the operator; false when it could not. The shell's "open" by default
// (the browser, for the report).
using FileOpener = std::function<bool(const std::filesystem::path& path)>;
bool OpenWithShell(const std::filesystem::path& path);

class CRecordDlg : public CDialogBase {
  public:
    // `post` runs an event on the window thread.
    CRecordDlg(std::unique_ptr<ProductionRecord> record, ui::RecordPageModel::Post post);
    ~CRecordDlg() override;

    const ui::RecordPageModel& Page() const { return *page_; }
    const CRecordChartsView& ChartsView() const { return chartsView_; }
    void SetSaveFileChooser(SaveFileChooser chooser) { chooseFile_ = std::move(chooser); }
    void SetReportOpener(FileOpener opener) { openReport_ = std::move(opener); }
    // The 图表 button: the charts in place of the rows, or the rows again.
    static constexpr int kChartsButton = 1190;

  private:
    bool OnInitDialog() override;
    bool OnCommand(int id, int code) override;
    void OnCancel() override { End(0); }
    INT_PTR OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void Apply();
    ui::LocalDay DayIn(int dateBox) const;
    void SetDay(int dateBox, const SYSTEMTIME& day);
    void OnChange(ui::RecordPageChange change);
    void ShowRows(size_t from);
    void CreateChartsView();
    void ShowCharts(bool shown);
    void DrawChartsIfShown();
    void OnExport();
    void OnReport();

    std::unique_ptr<ui::RecordPageModel> page_;
    CRecordChartsView chartsView_;
    bool chartsShown_ = false;
    SaveFileChooser chooseFile_ = ChooseSaveFile;
    FileOpener openReport_ = OpenWithShell;
};

}  // namespace pellrun::win32
