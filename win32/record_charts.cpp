#include "win32/record_charts.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "core/report/record_report.h"
#include "win32/text.h"

namespace pellrun::win32 {

namespace {

constexpr wchar_t kViewClass[] = L"PellrunRecordCharts";
constexpr COLORREF kAxisColour = RGB(96, 96, 96);
constexpr COLORREF kGridColour = RGB(224, 224, 224);
constexpr COLORREF kTextColour = RGB(0, 0, 0);
constexpr COLORREF kCumulativeColour = RGB(0x28, 0x28, 0x28);  // "#282828"

// Lengths in pixels at 96 dpi, scaled to the DC's dpi.
struct Scale {
    int dpi;
    int operator()(int pixels) const { return MulDiv(pixels, dpi, 96); }
};

// One chart's frame: its title line, and the plot inside the axes.
struct Panel {
    RECT title;
    RECT plot;
};

Panel LayOut(const RECT& area, Scale px, int lineHeight) {
    Panel panel;
    panel.title = {area.left + px(8), area.top + px(4), area.right - px(8),
                   area.top + px(4) + lineHeight};
    panel.plot = {area.left + px(52), panel.title.bottom + px(6), area.right - px(52),
                  area.bottom - lineHeight - px(8)};
    return panel;
}

void Text(HDC dc, const std::string& text, RECT box, UINT format) {
    std::wstring wide = Wide(text);
    DrawTextW(dc, wide.c_str(), static_cast<int>(wide.size()), &box,
              format | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
}

void Fill(HDC dc, RECT box, COLORREF colour) {
    HBRUSH brush = CreateSolidBrush(colour);
    FillRect(dc, &box, brush);
    DeleteObject(brush);
}

void Line(HDC dc, int x0, int y0, int x1, int y1) {
    MoveToEx(dc, x0, y0, nullptr);
    LineTo(dc, x1, y1);
}

// Selects a pen for its lifetime.
class PenScope {
  public:
    PenScope(HDC dc, COLORREF colour, int width)
        : dc_(dc), pen_(CreatePen(PS_SOLID, width, colour)), previous_(SelectObject(dc, pen_)) {}
    ~PenScope() {
        SelectObject(dc_, previous_);
        DeleteObject(pen_);
    }
    PenScope(const PenScope&) = delete;
    PenScope& operator=(const PenScope&) = delete;

  private:
    HDC dc_;
    HPEN pen_;
    HGDIOBJ previous_;
};

int YOf(const RECT& plot, double share) {
    return plot.bottom - static_cast<int>(share * (plot.bottom - plot.top) + 0.5);
}

// The value axis on the left (or right) with its grid lines at 0, ½ and the top.
void ValueAxis(HDC dc, const RECT& plot, Scale px, int lineHeight, bool right,
               const std::vector<std::string>& labels) {
    for (size_t i = 0; i < labels.size(); ++i) {
        const double share = labels.size() > 1 ? double(i) / double(labels.size() - 1) : 0.0;
        const int y = YOf(plot, share);
        if (!right && i > 0) {
            PenScope grid(dc, kGridColour, 1);
            Line(dc, plot.left, y, plot.right, y);
        }
        const RECT box = right ? RECT{plot.right + px(4), y - lineHeight / 2, plot.right + px(50),
                                      y + lineHeight / 2 + 1}
                               : RECT{plot.left - px(50), y - lineHeight / 2, plot.left - px(4),
                                      y + lineHeight / 2 + 1};
        Text(dc, labels[i], box, right ? DT_LEFT : DT_RIGHT);
    }
    PenScope axis(dc, kAxisColour, 1);
    const int x = right ? plot.right : plot.left;
    Line(dc, x, plot.top, x, plot.bottom);
    Line(dc, plot.left, plot.bottom, plot.right + 1, plot.bottom);
}

// Under each slot of the plot, its name; only every n-th where they would run into each other.
void CategoryLabels(HDC dc, const RECT& plot, int lineHeight,
                    const std::vector<std::string>& names) {
    if (names.empty()) return;
    const int slot = std::max(1, int((plot.right - plot.left) / long(names.size())));
    SIZE widest{};
    for (const std::string& name : names) {
        std::wstring wide = Wide(name);
        SIZE size{};
        GetTextExtentPoint32W(dc, wide.c_str(), static_cast<int>(wide.size()), &size);
        widest.cx = std::max(widest.cx, size.cx);
    }
    const int every = std::max(1, int((widest.cx + slot) / slot));
    const int width = every > 1 ? slot * every : slot;
    for (size_t i = 0; i < names.size(); i += size_t(every)) {
        const int centre = plot.left + slot * int(i) + slot / 2;
        Text(
            dc, names[i],
            {centre - width / 2, plot.bottom + 2, centre + width / 2, plot.bottom + 2 + lineHeight},
            DT_CENTER);
    }
}

std::string Count(std::int64_t value) {
    return std::to_string(value);
}

// A scale's top: the largest value rounded up to an even number, so that its half is whole.
std::int64_t AxisTop(std::int64_t largest) {
    return std::max<std::int64_t>(2, largest + largest % 2);
}

void NoData(HDC dc, const RECT& plot) {
    Text(dc, "无数据", plot, DT_CENTER | DT_VCENTER);
}

int BarGap(int slot) {
    return std::max(1, slot / 5);
}

void StackedChart(HDC dc, const RECT& area, const ui::RecordCharts& charts, Scale px,
                  int lineHeight) {
    const Panel panel = LayOut(area, px, lineHeight);
    Text(dc, "每时段模块数（按结果）", panel.title, DT_LEFT);
    // The legend: a swatch in each outcome's colour before its name, right-aligned.
    int x = panel.title.right;
    for (size_t s = std::size(kOutcomeStyles); s-- > 0;) {
        std::wstring name = Wide(kOutcomeStyles[s].name);
        SIZE size{};
        GetTextExtentPoint32W(dc, name.c_str(), static_cast<int>(name.size()), &size);
        x -= size.cx;
        Text(dc, kOutcomeStyles[s].name, {x, panel.title.top, x + size.cx, panel.title.bottom},
             DT_LEFT);
        const int swatch = lineHeight * 2 / 3;
        x -= swatch + px(3);
        const int top = panel.title.top + (lineHeight - swatch) / 2;
        Fill(dc, {x, top, x + swatch, top + swatch}, ColourOf(kOutcomeStyles[s].colour));
        x -= px(10);
    }

    const size_t periods = charts.periods.size();
    std::vector<std::int64_t> totals(periods, 0);
    for (const std::vector<std::int64_t>& series : charts.stacked)
        for (size_t i = 0; i < periods && i < series.size(); ++i)
            totals[i] += series[i];
    const std::int64_t largest =
        totals.empty() ? 0 : *std::max_element(totals.begin(), totals.end());
    const std::int64_t top = AxisTop(largest);
    ValueAxis(dc, panel.plot, px, lineHeight, false, {"0", Count(top / 2), Count(top)});
    if (periods == 0 || largest == 0) return NoData(dc, panel.plot);

    const int slot = std::max(1, int((panel.plot.right - panel.plot.left) / long(periods)));
    const int gap = BarGap(slot);
    for (size_t i = 0; i < periods; ++i) {
        const int left = panel.plot.left + slot * int(i) + gap / 2;
        std::int64_t below = 0;
        for (size_t s = 0; s < charts.stacked.size() && s < std::size(kOutcomeStyles); ++s) {
            const std::int64_t value = i < charts.stacked[s].size() ? charts.stacked[s][i] : 0;
            if (value <= 0) continue;
            const int bottom = YOf(panel.plot, double(below) / double(top));
            below += value;
            const int upper = YOf(panel.plot, double(below) / double(top));
            Fill(dc, {left, upper, left + slot - gap, bottom}, ColourOf(kOutcomeStyles[s].colour));
        }
    }
    CategoryLabels(dc, panel.plot, lineHeight, charts.periods);
}

// A marker on each point, so that a period between two without attempts still shows.
void Marker(HDC dc, POINT at, int half, COLORREF colour) {
    Fill(dc, {at.x - half, at.y - half, at.x + half + 1, at.y + half + 1}, colour);
}

void YieldChart(HDC dc, const RECT& area, const ui::RecordCharts& charts, Scale px,
                int lineHeight) {
    const Panel panel = LayOut(area, px, lineHeight);
    Text(dc, "一次通过率", panel.title, DT_LEFT);
    ValueAxis(dc, panel.plot, px, lineHeight, false, {"0%", "50%", "100%"});
    const size_t periods = charts.periods.size();
    const bool any = std::any_of(charts.yield.begin(), charts.yield.end(),
                                 [](const std::optional<double>& y) { return y.has_value(); });
    if (periods == 0 || !any) return NoData(dc, panel.plot);

    const int slot = std::max(1, int((panel.plot.right - panel.plot.left) / long(periods)));
    const COLORREF colour = ColourOf(kYieldColour);
    std::vector<POINT> run;  // the points since the last period without a yield
    auto drawRun = [&] {
        if (run.size() > 1) {
            PenScope pen(dc, colour, px(2));
            Polyline(dc, run.data(), static_cast<int>(run.size()));
        }
        for (const POINT& point : run)
            Marker(dc, point, px(2), colour);
        run.clear();
    };
    for (size_t i = 0; i < periods; ++i) {
        const std::optional<double> yield =
            i < charts.yield.size() ? charts.yield[i] : std::nullopt;
        if (!yield) {
            drawRun();
            continue;
        }
        const double share = std::clamp(*yield, 0.0, 1.0);
        run.push_back({panel.plot.left + slot * int(i) + slot / 2, YOf(panel.plot, share)});
    }
    drawRun();
    CategoryLabels(dc, panel.plot, lineHeight, charts.periods);
}

void ParetoChart(HDC dc, const RECT& area, const ui::RecordCharts& charts, Scale px,
                 int lineHeight) {
    const Panel panel = LayOut(area, px, lineHeight);
    Text(dc, "失败原因（帕累托）", panel.title, DT_LEFT);
    std::int64_t largest = 0, total = 0;
    for (const auto& [cause, count] : charts.causes) {
        largest = std::max(largest, count);
        total += std::max<std::int64_t>(0, count);
    }
    const std::int64_t top = AxisTop(largest);
    ValueAxis(dc, panel.plot, px, lineHeight, false, {"0", Count(top / 2), Count(top)});
    ValueAxis(dc, panel.plot, px, lineHeight, true, {"0%", "50%", "100%"});
    if (charts.causes.empty() || total == 0) return NoData(dc, panel.plot);

    const size_t causes = charts.causes.size();
    const int slot = std::max(1, int((panel.plot.right - panel.plot.left) / long(causes)));
    const int gap = std::max(BarGap(slot), px(4));
    const COLORREF barColour = ColourOf(kCauseColour);
    std::vector<POINT> cumulative;
    std::int64_t sum = 0;
    std::vector<std::string> names;
    for (size_t i = 0; i < causes; ++i) {
        const std::int64_t count = std::max<std::int64_t>(0, charts.causes[i].second);
        const int left = panel.plot.left + slot * int(i) + gap / 2;
        Fill(dc,
             {left, YOf(panel.plot, double(count) / double(top)), left + slot - gap,
              panel.plot.bottom},
             barColour);
        sum += count;
        cumulative.push_back({panel.plot.left + slot * int(i) + slot / 2,
                              YOf(panel.plot, double(sum) / double(total))});
        names.push_back(charts.causes[i].first);
    }
    {
        PenScope pen(dc, kCumulativeColour, px(2));
        Polyline(dc, cumulative.data(), static_cast<int>(cumulative.size()));
    }
    for (const POINT& point : cumulative)
        Marker(dc, point, px(2), kCumulativeColour);
    CategoryLabels(dc, panel.plot, lineHeight, names);
}

}  // namespace

COLORREF ColourOf(const char* hex) {
    unsigned r = 0, g = 0, b = 0;
    if (hex == nullptr || std::sscanf(hex, "#%2x%2x%2x", &r, &g, &b) != 3) return RGB(0, 0, 0);
    return RGB(r, g, b);
}

void DrawRecordCharts(HDC dc, const RECT& area, const ui::RecordCharts& charts, HFONT font,
                      int dpi) {
    const Scale px{dpi > 0 ? dpi : 96};
    HGDIOBJ previousFont =
        SelectObject(dc, font != nullptr ? font : GetStockObject(DEFAULT_GUI_FONT));
    const int previousMode = SetBkMode(dc, TRANSPARENT);
    const COLORREF previousColour = SetTextColor(dc, kTextColour);
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    const int lineHeight = metrics.tmHeight;

    const int third = (area.bottom - area.top) / 3;
    const RECT stacked{area.left, area.top, area.right, area.top + third};
    const RECT yield{area.left, stacked.bottom, area.right, stacked.bottom + third};
    const RECT pareto{area.left, yield.bottom, area.right, area.bottom};
    StackedChart(dc, stacked, charts, px, lineHeight);
    YieldChart(dc, yield, charts, px, lineHeight);
    ParetoChart(dc, pareto, charts, px, lineHeight);

    SetTextColor(dc, previousColour);
    SetBkMode(dc, previousMode);
    SelectObject(dc, previousFont);
}

CRecordChartsView::~CRecordChartsView() {
    if (window_ != nullptr && IsWindow(window_)) DestroyWindow(window_);
}

HWND CRecordChartsView::Create(HWND parent, const RECT& bounds, HFONT font) {
    static const ATOM registered = [] {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof(windowClass);
        windowClass.lpfnWndProc = Procedure;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        windowClass.lpszClassName = kViewClass;
        return RegisterClassExW(&windowClass);
    }();
    (void)registered;
    font_ = font;
    window_ = CreateWindowExW(0, kViewClass, L"", WS_CHILD | WS_BORDER, bounds.left, bounds.top,
                              bounds.right - bounds.left, bounds.bottom - bounds.top, parent,
                              nullptr, GetModuleHandleW(nullptr), this);
    return window_;
}

void CRecordChartsView::SetCharts(ui::RecordCharts charts) {
    charts_ = std::move(charts);
    if (window_ != nullptr) InvalidateRect(window_, nullptr, FALSE);
}

LRESULT CALLBACK CRecordChartsView::Procedure(HWND window, UINT message, WPARAM wParam,
                                              LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(window, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<CRecordChartsView*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    switch (message) {
        case WM_ERASEBKGND:
            return 1;  // the back buffer paints every pixel
        case WM_PAINT:
            if (self != nullptr) {
                self->Paint();
                return 0;
            }
            break;
        case WM_NCDESTROY:
            if (self != nullptr) self->window_ = nullptr;
            break;
        default:
            break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// Drawn into a bitmap first and copied at once: no flicker while the charts are drawn.
void CRecordChartsView::Paint() {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window_, &paint);
    RECT client;
    GetClientRect(window_, &client);
    HDC buffer = CreateCompatibleDC(dc);
    HBITMAP bitmap = CreateCompatibleBitmap(dc, client.right, client.bottom);
    HGDIOBJ previous = SelectObject(buffer, bitmap);
    FillRect(buffer, &client, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    DrawRecordCharts(buffer, client, charts_, font_, GetDeviceCaps(dc, LOGPIXELSY));
    BitBlt(dc, 0, 0, client.right, client.bottom, buffer, 0, 0, SRCCOPY);
    SelectObject(buffer, previous);
    DeleteObject(bitmap);
    DeleteDC(buffer);
    EndPaint(window_, &paint);
}

}  // namespace pellrun::win32
