// CRecordDlg: 生产记录 (template 161), the production record's rows newest first, filtered by
// outcome, port, batch and operator, with the footer of counts over the same filter. What it
// reads, how each cell reads and the footer come from ui::RecordPageModel, whose queries run on
// a worker of its own.
#pragma once

#include <memory>

#include "ui/record_page_model.h"
#include "win32/record_charts.h"
#include "win32/win32_api.h"

namespace pellrun::win32 {

class CRecordDlg {
  public:
    // `post` runs an event on the window thread.
    CRecordDlg(std::unique_ptr<ProductionRecord> record, ui::RecordPageModel::Post post);
    ~CRecordDlg();
    CRecordDlg(const CRecordDlg&) = delete;
    CRecordDlg& operator=(const CRecordDlg&) = delete;

    void RunModal(HWND owner);
    HWND Create(HWND owner);
    HWND Handle() const { return window_; }
    bool Ended() const { return ended_; }
    const ui::RecordPageModel& Page() const { return *page_; }
    const CRecordChartsView& ChartsView() const { return chartsView_; }
    // The 图表 button: the charts in place of the rows, or the rows again.
    static constexpr int kChartsButton = 1190;

  private:
    static INT_PTR CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    INT_PTR Handle(UINT message, WPARAM wParam);
    void OnInitDialog();
    void Apply();
    void OnChange(ui::RecordPageChange change);
    void ShowRows(size_t from);
    void End();
    void CreateChartsView();
    void ShowCharts(bool shown);
    void DrawChartsIfShown();

    std::unique_ptr<ui::RecordPageModel> page_;
    HWND window_ = nullptr;
    bool modal_ = false;
    bool ended_ = false;
    CRecordChartsView chartsView_;
    bool chartsShown_ = false;
};

}  // namespace pellrun::win32
