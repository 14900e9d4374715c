// The production report's three charts drawn with GDI: modules per period stacked by outcome,
// first-pass yield on 0–100 %, and failures by cause as a Pareto with its cumulative share.
// DrawRecordCharts() paints into any DC (the view's back buffer, a test's memory bitmap);
// CRecordChartsView is the child window that shows them, double-buffered.
#pragma once

#include "ui/record_page_model.h"
#include "win32/win32_api.h"

namespace pellrun::win32 {

// "#rrggbb" as a COLORREF; black when it does not read.
COLORREF ColourOf(const char* hex);

// The three charts one above the other in `area`, lengths scaled from 96 dpi to `dpi`, texts in
// `font` (the dialog's).
void DrawRecordCharts(HDC dc, const RECT& area, const ui::RecordCharts& charts, HFONT font,
                      int dpi);

class CRecordChartsView {
  public:
    CRecordChartsView() = default;
    ~CRecordChartsView();
    CRecordChartsView(const CRecordChartsView&) = delete;
    CRecordChartsView& operator=(const CRecordChartsView&) = delete;

    // A hidden child of `parent` over `bounds` (client pixels), drawing in `font`.
    HWND Create(HWND parent, const RECT& bounds, HFONT font);
    HWND Handle() const { return window_; }
    void SetCharts(ui::RecordCharts charts);
    const ui::RecordCharts& Charts() const { return charts_; }

  private:
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void Paint();

    HWND window_ = nullptr;
    HFONT font_ = nullptr;
    ui::RecordCharts charts_;
};

}  // namespace pellrun::win32
