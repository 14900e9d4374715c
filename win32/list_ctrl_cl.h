// The recording list (control 1000) and its header, drawn by the window itself: every cell with
// one row height, a chosen font and its column's alignment; the header's titles on a vertical
// colour gradient, taller than the OS makes it.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "win32/win32_api.h"

namespace pellrun::win32 {

class CHeaderCtrlCl {
  public:
    void Attach(HWND header);
    HWND Handle() const { return header_; }

    // Paints every title and the filler right of the last one into `dc`.
    void Paint(HDC dc) const;
    // Colour of pixel line `line` (0 at the top) of a header cell.
    COLORREF GradientColour(int line) const;

    std::vector<std::wstring> titles;
    std::string alignments;  // one character a column: '0' left, '1' centre, '2' right
    int startRed = 171, startGreen = 199, startBlue = 235;
    int gradientStep = 8;
    float heightScale = 1.0f;
    int fontHeight = 15;
    int fontWidth = 0;
    COLORREF textColour = RGB(0, 0, 0);

  private:
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                      UINT_PTR id, DWORD_PTR self);
    void FillGradient(HDC dc, RECT band) const;

    HWND header_ = nullptr;
};

class CListCtrlCl {
  public:
    // Takes over drawing of the list `list` (which the template makes owner-drawn).
    void Attach(HWND list);
    HWND Handle() const { return list_; }
    CHeaderCtrlCl& Header() { return header_; }

    void SetRowHeight(int height);
    void SetHeaderHeightScale(float scale) { header_.heightScale = scale; }
    void SetHeaderFontSize(int height, int width);
    void SetHeaderTextColor(COLORREF colour) { header_.textColour = colour; }
    void SetCellFontSize(int height, int width);
    int InsertColumn(int index, const std::wstring& title, int format, int width, int subItem);

    // The parent hands these on from WM_MEASUREITEM and WM_DRAWITEM.
    void MeasureItem(MEASUREITEMSTRUCT& measure) const;
    void DrawItem(const DRAWITEMSTRUCT& draw) const;

    int rowHeight = 0;
    COLORREF textColour = RGB(0, 0, 0);
    // A cell's own text colour (red for a recording the module failed on or refused, grey for
    // one that cannot be read); nothing: the text colour. Not asked for a selected row.
    std::function<std::optional<COLORREF>(int row, int column)> cellColour;
    int cellFontHeight = 12;
    int cellFontWidth = 0;

  private:
    HWND list_ = nullptr;
    CHeaderCtrlCl header_;
};

// The alignment for DrawText of an alignment character; anything unknown is centred.
UINT AlignmentFlag(const std::string& alignments, size_t column);

}  // namespace pellrun::win32
