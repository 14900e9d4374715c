#include "win32/list_ctrl_cl.h"

#include <algorithm>

namespace pellrun::win32 {

namespace {

HFONT CreateSongFont(int height, int width) {
    return CreateFontW(height, width, 0, 0, 0, FALSE, FALSE, FALSE, 0, OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, L"宋体");
}

int LineHeight(HDC dc) {
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    return metrics.tmHeight;
}

}  // namespace

UINT AlignmentFlag(const std::string& alignments, size_t column) {
    const char code = column < alignments.size() ? alignments[column] : '1';
    if (code == '0') return DT_LEFT;
    if (code == '2') return DT_RIGHT;
    return DT_CENTER;
}

void CHeaderCtrlCl::Attach(HWND header) {
    header_ = header;
    SetWindowSubclass(header_, Procedure, 1, reinterpret_cast<DWORD_PTR>(this));
}

COLORREF CHeaderCtrlCl::GradientColour(int line) const {
    const auto channel = [&](int start) { return std::max(start - gradientStep * line, 0); };
    return RGB(channel(startRed), channel(startGreen), channel(startBlue));
}

void CHeaderCtrlCl::FillGradient(HDC dc, RECT band) const {
    for (int y = band.top; y <= band.bottom; ++y) {
        const RECT line{band.left, y, band.right, y + 1};
        HBRUSH brush = CreateSolidBrush(GradientColour(y - band.top));
        FillRect(dc, &line, brush);
        DeleteObject(brush);
    }
}

void CHeaderCtrlCl::Paint(HDC dc) const {
    const int count = Header_GetItemCount(header_);
    for (int i = 0; i < count; ++i) {
        RECT r{};
        Header_GetItemRect(header_, i, &r);
        FillGradient(dc, RECT{r.left + 1, r.top, r.right, r.bottom});

        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, textColour);
        HFONT font = CreateSongFont(fontHeight, fontWidth);
        HGDIOBJ previous = SelectObject(dc, font);
        const UINT alignment = AlignmentFlag(alignments, static_cast<size_t>(i));
        if (alignment == DT_LEFT) r.left += 3;
        if (alignment == DT_RIGHT) r.right -= 3;
        OffsetRect(&r, 0, (r.bottom - r.top - LineHeight(dc)) / 2);
        if (static_cast<size_t>(i) < titles.size())
            DrawTextW(dc, titles[static_cast<size_t>(i)].c_str(), -1, &r, alignment);
        SelectObject(dc, previous);
        DeleteObject(font);
    }
    if (count == 0) return;  // no last column: the OS's background stays
    RECT last{};
    RECT client{};
    Header_GetItemRect(header_, count - 1, &last);
    GetClientRect(header_, &client);
    FillGradient(dc, RECT{last.right + 1, last.top, client.right, last.bottom});
}

LRESULT CALLBACK CHeaderCtrlCl::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                          UINT_PTR, DWORD_PTR self) {
    auto& header = *reinterpret_cast<CHeaderCtrlCl*>(self);
    if (message == WM_PAINT) {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(window, &paint);
        header.Paint(dc);
        EndPaint(window, &paint);
        return 0;
    }
    if (message == HDM_LAYOUT) {
        const LRESULT result = DefSubclassProc(window, message, wParam, lParam);
        auto* layout = reinterpret_cast<HDLAYOUT*>(lParam);
        const int height =
            static_cast<int>(static_cast<float>(layout->pwpos->cy) * header.heightScale);
        layout->pwpos->cy = height;
        layout->prc->top = height;
        return result;
    }
    if (message == WM_NCDESTROY) RemoveWindowSubclass(window, Procedure, 1);
    return DefSubclassProc(window, message, wParam, lParam);
}

void CListCtrlCl::Attach(HWND list) {
    list_ = list;
    if (HWND header = ListView_GetHeader(list_)) header_.Attach(header);
}

void CListCtrlCl::SetRowHeight(int height) {
    rowHeight = height;
    // The list measures its rows when told its position changed.
    RECT r{};
    GetWindowRect(list_, &r);
    WINDOWPOS position{list_,
                       nullptr,
                       0,
                       0,
                       r.right - r.left,
                       r.bottom - r.top,
                       SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER};
    SendMessageW(list_, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&position));
}

void CListCtrlCl::SetHeaderFontSize(int height, int width) {
    header_.fontHeight = height;
    header_.fontWidth = width;
}

void CListCtrlCl::SetCellFontSize(int height, int width) {
    cellFontHeight = height;
    cellFontWidth = width;
}

int CListCtrlCl::InsertColumn(int index, const std::wstring& title, int format, int width,
                              int subItem) {
    header_.titles.push_back(title);
    const int kind = format & LVCFMT_JUSTIFYMASK;
    header_.alignments += kind == LVCFMT_LEFT ? '0' : kind == LVCFMT_RIGHT ? '2' : '1';
    std::wstring text = title;
    LVCOLUMNW column{};
    column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
    column.fmt = format;
    column.cx = width;
    column.pszText = text.data();
    column.iSubItem = subItem;
    return ListView_InsertColumn(list_, index, &column);
}

void CListCtrlCl::MeasureItem(MEASUREITEMSTRUCT& measure) const {
    if (rowHeight > 0) measure.itemHeight = static_cast<UINT>(rowHeight);
}

void CListCtrlCl::DrawItem(const DRAWITEMSTRUCT& draw) const {
    HDC dc = draw.hDC;
    const int row = static_cast<int>(draw.itemID);
    const bool selected = ListView_GetItemState(list_, row, LVIS_SELECTED) & LVIS_SELECTED;
    LVCOLUMNW column{};
    column.mask = LVCF_FMT | LVCF_WIDTH;
    for (int i = 0; ListView_GetColumn(list_, i, &column); ++i) {
        RECT cell{};
        if (!ListView_GetSubItemRect(list_, row, i, LVIR_LABEL, &cell)) continue;
        wchar_t text[256] = {};
        ListView_GetItemText(list_, row, i, text, 256);

        RECT fill = cell;
        if (i == 0) fill.left -= 2;
        HBRUSH brush =
            CreateSolidBrush(selected ? GetSysColor(COLOR_HIGHLIGHT) : ListView_GetBkColor(list_));
        FillRect(dc, &fill, brush);
        DeleteObject(brush);
        const std::optional<COLORREF> own =
            selected || !cellColour ? std::nullopt : cellColour(row, i);
        SetTextColor(dc, selected ? GetSysColor(COLOR_HIGHLIGHTTEXT) : own.value_or(textColour));
        SetBkMode(dc, TRANSPARENT);

        SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
        OffsetRect(&cell, 0, (cell.bottom - cell.top - LineHeight(dc)) / 2);
        HFONT font = CreateSongFont(cellFontHeight, cellFontWidth);
        SelectObject(dc, font);
        DrawTextW(dc, text, -1, &cell, AlignmentFlag(header_.alignments, static_cast<size_t>(i)));
        SelectObject(dc, GetStockObject(SYSTEM_FONT));
        DeleteObject(font);
    }
}

}  // namespace pellrun::win32
