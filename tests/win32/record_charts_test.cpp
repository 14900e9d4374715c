// The 生产记录 charts as GDI draws them into a memory bitmap: the stacked bars in the outcomes'
// colours with heights in proportion, the yield line broken where a period has no yield, the
// Pareto's bars in order with the cumulative line, at 100 % and 150 %.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/report/record_report.h"
#include "win32/record_charts.h"

namespace pellrun::win32 {
namespace {

// A run of neighbouring pixel columns holding a colour: one bar, or one stretch of line.
struct Stripe {
    int left = 0, right = 0;  // columns, both inside
    int tallest = 0;          // the most pixels of the colour in one column
    int top = 0;              // the highest row holding the colour
};

class Canvas {
  public:
    Canvas(int width, int height) : width_(width), height_(height) {
        dc_ = CreateCompatibleDC(nullptr);
        BITMAPINFO info{};
        info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        bitmap_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &bits_, nullptr, 0);
        previous_ = SelectObject(dc_, bitmap_);
        const RECT all{0, 0, width, height};
        FillRect(dc_, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    }
    ~Canvas() {
        SelectObject(dc_, previous_);
        DeleteObject(bitmap_);
        DeleteDC(dc_);
    }
    HDC Dc() const { return dc_; }
    RECT All() const { return {0, 0, width_, height_}; }
    // The stripes of `colour` in rows [top, bottom).
    std::vector<Stripe> Stripes(COLORREF colour, int top, int bottom) const {
        GdiFlush();
        std::vector<Stripe> runs;
        bool inRun = false;
        for (int x = 0; x < width_; ++x) {
            int count = 0, highest = -1;
            for (int y = top; y < bottom; ++y)
                if (At(x, y) == colour) {
                    ++count;
                    if (highest < 0) highest = y;
                }
            if (count == 0) {
                inRun = false;
                continue;
            }
            if (!inRun) runs.push_back({x, x, 0, highest});
            inRun = true;
            Stripe& run = runs.back();
            run.right = x;
            run.tallest = std::max(run.tallest, count);
            run.top = std::min(run.top, highest);
        }
        return runs;
    }

  private:
    COLORREF At(int x, int y) const {
        const auto pixel = static_cast<const std::uint32_t*>(bits_)[y * width_ + x];
        return RGB((pixel >> 16) & 0xff, (pixel >> 8) & 0xff, pixel & 0xff);
    }
    int width_, height_;
    HDC dc_;
    HBITMAP bitmap_;
    HGDIOBJ previous_;
    void* bits_ = nullptr;
};

// Four hours: 2 done + 1 failed, 4 done, nothing, 1 done + 1 failed; two causes.
ui::RecordCharts Sample() {
    ui::RecordCharts charts;
    charts.periods = {"08:00", "09:00", "10:00", "11:00"};
    charts.stacked.assign(std::size(kOutcomeStyles), std::vector<std::int64_t>(4, 0));
    charts.stacked[0] = {2, 4, 0, 1};  // 完成
    charts.stacked[1] = {1, 0, 0, 1};  // 失败
    charts.yield = {2.0 / 3.0, 1.0, std::nullopt, 0.5};
    charts.causes = {{"校验失败", 3}, {"无应答", 1}};
    return charts;
}

struct Drawn {
    int dpi;
    int width, height;
};

class RecordChartsTest : public ::testing::TestWithParam<Drawn> {
  protected:
    void Draw(const ui::RecordCharts& charts) {
        const Drawn drawn = GetParam();
        canvas = std::make_unique<Canvas>(drawn.width, drawn.height);
        font = CreateFontW(-MulDiv(9, drawn.dpi, 72), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                           GB2312_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                           NONANTIALIASED_QUALITY, DEFAULT_PITCH, L"宋体");
        DrawRecordCharts(canvas->Dc(), canvas->All(), charts, font, drawn.dpi);
        third = drawn.height / 3;
        // Below each chart's title line: the plots, without the legend's swatches.
        HGDIOBJ previous = SelectObject(canvas->Dc(), font);
        TEXTMETRICW metrics{};
        GetTextMetricsW(canvas->Dc(), &metrics);
        SelectObject(canvas->Dc(), previous);
        titleLine = MulDiv(4, drawn.dpi, 96) + metrics.tmHeight + 1;
    }
    void TearDown() override { DeleteObject(font); }
    std::vector<Stripe> InChart(int chart, const char* colour) const {
        return canvas->Stripes(ColourOf(colour), chart * third + titleLine, (chart + 1) * third);
    }

    std::unique_ptr<Canvas> canvas;
    HFONT font = nullptr;
    int third = 0, titleLine = 0;
};

TEST_P(RecordChartsTest, StacksEachPeriodsOutcomesInTheirColours) {
    Draw(Sample());
    const std::vector<Stripe> done = InChart(0, kOutcomeStyles[0].colour);
    const std::vector<Stripe> failed = InChart(0, kOutcomeStyles[1].colour);
    ASSERT_EQ(done.size(), 3u);  // the empty hour has no bar
    ASSERT_EQ(failed.size(), 2u);
    // Heights in proportion to the counts: 2, 4 and 1 done.
    EXPECT_NEAR(done[1].tallest, 2 * done[0].tallest, 2);
    EXPECT_NEAR(done[0].tallest, 2 * done[2].tallest, 2);
    EXPECT_NEAR(failed[0].tallest, done[2].tallest, 1);
    // 失败 sits on 完成 in the same bar; the fourth hour's bar stands right of the second's.
    EXPECT_EQ(failed[0].left, done[0].left);
    EXPECT_LT(failed[0].top, done[0].top);
    EXPECT_GT(done[2].left, done[1].right + (done[1].right - done[1].left));
    for (size_t s = 2; s < std::size(kOutcomeStyles); ++s)
        EXPECT_TRUE(InChart(0, kOutcomeStyles[s].colour).empty()) << kOutcomeStyles[s].name;
}

TEST_P(RecordChartsTest, DrawsTheYieldLineBrokenWhereAPeriodHasNone) {
    Draw(Sample());
    const std::vector<Stripe> line = InChart(1, kYieldColour);
    ASSERT_EQ(line.size(), 2u);  // 08:00–09:00 joined, 11:00 alone
    // 100 % at 09:00 is drawn higher than 50 % at 11:00, which stands at the plot's middle.
    EXPECT_LT(line[0].top, line[1].top);
    EXPECT_GT(line[1].top, third + third / 3);
    EXPECT_LT(line[1].top, 2 * third - third / 5);
}

TEST_P(RecordChartsTest, DrawsThePareto) {
    Draw(Sample());
    const std::vector<Stripe> bars = InChart(2, kCauseColour);
    ASSERT_EQ(bars.size(), 2u);
    EXPECT_GT(bars[0].tallest, 2 * bars[1].tallest);  // 3 against 1, most frequent first
    EXPECT_NEAR(bars[0].right - bars[0].left, bars[1].right - bars[1].left, 1);
    // The cumulative line reaches 100 % over the last cause, above its bar.
    const std::vector<Stripe> cumulative = InChart(2, "#282828");
    ASSERT_FALSE(cumulative.empty());
    EXPECT_LT(cumulative.back().top, bars[1].top);
}

TEST_P(RecordChartsTest, DrawsNoBarsOrLinesWithoutData) {
    Draw(ui::RecordCharts{});
    for (const OutcomeStyle& style : kOutcomeStyles)
        EXPECT_TRUE(InChart(0, style.colour).empty()) << style.name;
    EXPECT_TRUE(InChart(1, kYieldColour).empty());
    EXPECT_TRUE(InChart(2, kCauseColour).empty());
}

// Scaled with the window's DPI: at 150 % the same charts on a canvas half as large again.
INSTANTIATE_TEST_SUITE_P(Dpi, RecordChartsTest,
                         ::testing::Values(Drawn{96, 640, 480}, Drawn{144, 960, 720}));

TEST(RecordChartsScaleTest, BarsGrowWithTheDpi) {
    std::vector<int> tallest;
    for (const Drawn drawn : {Drawn{96, 640, 480}, Drawn{144, 960, 720}}) {
        Canvas canvas(drawn.width, drawn.height);
        DrawRecordCharts(canvas.Dc(), canvas.All(), Sample(), nullptr, drawn.dpi);
        const std::vector<Stripe> done = canvas.Stripes(
            ColourOf(kOutcomeStyles[0].colour), MulDiv(30, drawn.dpi, 96), drawn.height / 3);
        ASSERT_EQ(done.size(), 3u);
        tallest.push_back(done[1].tallest);
    }
    // Half as tall again, give or take the unscaled stock font's lines.
    EXPECT_GT(tallest[1], tallest[0] * 13 / 10);
    EXPECT_LT(tallest[1], tallest[0] * 17 / 10);
}

TEST(RecordChartsColourTest, ReadsTheReportsHexColours) {
    EXPECT_EQ(ColourOf("#3a8f3a"), RGB(0x3a, 0x8f, 0x3a));
    EXPECT_EQ(ColourOf("#FFFFFF"), RGB(255, 255, 255));
    EXPECT_EQ(ColourOf("3a8f3a"), RGB(0, 0, 0));
    EXPECT_EQ(ColourOf(nullptr), RGB(0, 0, 0));
}

}  // namespace
}  // namespace pellrun::win32
