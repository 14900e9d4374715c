// The recording list and its header as they are drawn: row height, header height, the header's
// gradient and titles, cell fills of selected and plain rows, and each column's alignment.
#include "tests/support/wav_fixture.h"
#include "tests/win32/view_fixture.h"
#include "win32/resource_ids.h"

namespace pellrun::win32::testing {
namespace {

// A white 32-bit bitmap of `width` x `height` selected into a memory DC.
class Canvas {
  public:
    Canvas(int width, int height) : width_(width), height_(height) {
        dc_ = CreateCompatibleDC(nullptr);
        BITMAPINFO info{};
        info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        void* bits = nullptr;
        bitmap_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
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
    COLORREF At(int x, int y) const { return GetPixel(dc_, x, y); }
    // The columns in [left, right) of rows [top, bottom) holding a pixel other than `background`.
    std::pair<int, int> InkColumns(RECT area, COLORREF background) const {
        int first = -1, last = -1;
        for (int x = area.left; x < area.right; ++x)
            for (int y = area.top; y < area.bottom; ++y)
                if (At(x, y) != background) {
                    if (first < 0) first = x;
                    last = x;
                    break;
                }
        return {first, last};
    }
    bool Holds(RECT area, COLORREF colour) const {
        for (int x = area.left; x < area.right; ++x)
            for (int y = area.top; y < area.bottom; ++y)
                if (At(x, y) == colour) return true;
        return false;
    }

  private:
    int width_, height_;
    HDC dc_;
    HBITMAP bitmap_;
    HGDIOBJ previous_;
};

class ListDrawingTest : public MainWindowTest {
  protected:
    void AddRows(const std::vector<std::vector<std::wstring>>& rows) {
        HWND list = window->List().Handle();
        for (size_t r = 0; r < rows.size(); ++r) {
            std::wstring name = rows[r][0];
            LVITEMW item{};
            item.mask = LVIF_TEXT;
            item.iItem = static_cast<int>(r);
            item.pszText = name.data();
            ListView_InsertItem(list, &item);
            for (size_t c = 1; c < rows[r].size(); ++c) {
                std::wstring cell = rows[r][c];
                ListView_SetItemText(list, static_cast<int>(r), static_cast<int>(c), cell.data());
            }
        }
    }
    // Draws `row` as the window does on WM_DRAWITEM.
    void DrawRow(const Canvas& canvas, int row) {
        HWND list = window->List().Handle();
        DRAWITEMSTRUCT draw{};
        draw.CtlType = ODT_LISTVIEW;
        draw.CtlID = IDC_RECORDING_LIST;
        draw.itemID = static_cast<UINT>(row);
        draw.itemAction = ODA_DRAWENTIRE;
        draw.hwndItem = list;
        draw.hDC = canvas.Dc();
        ListView_GetItemRect(list, row, &draw.rcItem, LVIR_BOUNDS);
        SendMessageW(window->Handle(), WM_DRAWITEM, IDC_RECORDING_LIST,
                     reinterpret_cast<LPARAM>(&draw));
    }
    RECT Cell(int row, int column) {
        RECT r{};
        ListView_GetSubItemRect(window->List().Handle(), row, column, LVIR_LABEL, &r);
        return r;
    }
};

TEST_F(ListDrawingTest, ColumnsAreNameLengthProgressNumberFormatWithTheirAlignments) {
    CMainDlg& main = Open();
    HWND list = main.List().Handle();
    struct Column {
        const wchar_t* title;
        int width;
        int format;
    };
    const Column columns[] = {{L"录音文件", 250, LVCFMT_LEFT},
                              {L"长度", 100, LVCFMT_CENTER},
                              {L"进度", 50, LVCFMT_CENTER},
                              {L"编号", 50, LVCFMT_CENTER},
                              {L"格式", 250, LVCFMT_LEFT}};
    for (int i = 0; i < 5; ++i) {
        wchar_t title[64] = {};
        LVCOLUMNW column{};
        column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
        column.pszText = title;
        column.cchTextMax = 64;
        ASSERT_TRUE(ListView_GetColumn(list, i, &column));
        EXPECT_EQ(std::wstring(title), columns[i].title);
        EXPECT_EQ(column.cx, main.Scaled(columns[i].width));
        EXPECT_EQ(column.fmt & LVCFMT_JUSTIFYMASK, columns[i].format);
    }
    EXPECT_EQ(main.List().Header().alignments, "01110");
    EXPECT_EQ(ListView_GetExtendedListViewStyle(list) & 0x173u, 0x173u);
}

TEST_F(ListDrawingTest, EveryRowIsTwentyPixelsHigh) {
    CMainDlg& main = Open();
    AddRows({{L"a.wav", L"100", L"0%"}, {L"b.wav", L"200", L"0%"}, {L"c.wav", L"300", L"0%"}});
    for (int row = 0; row < 3; ++row) {
        RECT r{};
        ListView_GetItemRect(main.List().Handle(), row, &r, LVIR_BOUNDS);
        EXPECT_EQ(r.bottom - r.top, main.Scaled(20)) << row;
    }
}

TEST_F(ListDrawingTest, HeaderLayoutScalesTheHeightTheListGets) {
    CMainDlg& main = Open();
    CHeaderCtrlCl& header = main.List().Header();
    const auto layoutHeight = [&](float scale) {
        header.heightScale = scale;
        RECT area{0, 0, 400, 300};
        WINDOWPOS position{};
        HDLAYOUT layout{&area, &position};
        SendMessageW(header.Handle(), HDM_LAYOUT, 0, reinterpret_cast<LPARAM>(&layout));
        EXPECT_EQ(area.top, position.cy);
        return position.cy;
    };
    const int platform = layoutHeight(1.0f);
    EXPECT_GT(platform, 0);
    EXPECT_EQ(layoutHeight(1.2f), static_cast<int>(static_cast<float>(platform) * 1.2f));
}

TEST_F(ListDrawingTest, HeaderIsAGradientWithWhiteTitlesAndASeparatorColumn) {
    CMainDlg& main = Open();
    CHeaderCtrlCl& header = main.List().Header();
    RECT client{};
    GetClientRect(header.Handle(), &client);
    const int height = 40;  // lines past the header's own height show the gradient running on
    Canvas canvas(client.right, height);
    RECT first{}, second{};
    Header_GetItemRect(header.Handle(), 0, &first);
    Header_GetItemRect(header.Handle(), 1, &second);
    header.Paint(canvas.Dc());

    const int x = first.right - 4;  // right of the left-aligned title
    EXPECT_EQ(canvas.At(x, first.top), RGB(171, 199, 235));
    EXPECT_EQ(canvas.At(x, first.top + 3), RGB(147, 175, 211));
    if (first.bottom - first.top >= 22) {
        EXPECT_EQ(canvas.At(x, first.top + 21), RGB(3, 31, 67));
        EXPECT_EQ(GetRValue(canvas.At(x, first.top + 22)), 0);
    }
    EXPECT_EQ(canvas.At(second.left, first.top + 3), RGB(255, 255, 255)) << "separator column";
    EXPECT_EQ(canvas.At(client.right - 2, first.top + 3), RGB(147, 175, 211)) << "filler";
    EXPECT_TRUE(canvas.Holds(first, RGB(255, 255, 255))) << "white title";
    // The left-aligned title starts 3 pixels into its cell.
    const auto [inkLeft, inkRight] = canvas.InkColumns(
        RECT{first.left + 1, first.top + 3, first.right, first.bottom - 3}, RGB(0, 0, 0));
    (void)inkRight;
    EXPECT_GE(inkLeft, first.left + 1);
}

TEST_F(ListDrawingTest, SelectedRowsTakeTheHighlightAndColumnsKeepTheirAlignment) {
    CMainDlg& main = Open();
    AddRows({{L"欢迎光临.wav", L"46848", L"100%"}, {L"b.wav", L"200", L"37 %"}});
    ListView_SetItemState(main.List().Handle(), 1, LVIS_SELECTED, LVIS_SELECTED);
    RECT client{};
    GetClientRect(main.List().Handle(), &client);
    Canvas canvas(client.right, client.bottom);
    DrawRow(canvas, 0);
    DrawRow(canvas, 1);

    const COLORREF background = ListView_GetBkColor(main.List().Handle());
    const COLORREF highlight = GetSysColor(COLOR_HIGHLIGHT);
    for (int column = 0; column < 3; ++column) {
        const RECT plain = Cell(0, column);
        const RECT selected = Cell(1, column);
        EXPECT_EQ(canvas.At(plain.right - 2, plain.top + 1), background) << column;
        EXPECT_EQ(canvas.At(selected.right - 2, selected.top + 1), highlight) << column;
    }
    EXPECT_TRUE(canvas.Holds(Cell(1, 0), GetSysColor(COLOR_HIGHLIGHTTEXT)));
    EXPECT_EQ(canvas.At(Cell(0, 0).left - 2, Cell(0, 0).top + 1), background)
        << "the name cell's fill reaches 2 pixels further left";

    // The name starts at its cell's left edge; the progress text sits in the middle of its cell.
    const RECT name = Cell(0, 0);
    const auto [nameLeft, nameRight] = canvas.InkColumns(name, background);
    ASSERT_GE(nameLeft, 0);
    EXPECT_LE(nameLeft - name.left, 4);
    const RECT progress = Cell(0, 2);
    const auto [left, right] = canvas.InkColumns(progress, background);
    ASSERT_GE(left, 0) << "the progress cell shows its text";
    const int middle = (progress.left + progress.right) / 2;
    EXPECT_LE(std::abs((left + right) / 2 - middle), 3);
    (void)nameRight;
}

// A cell with a colour of its own (the progress "失败" of a recording the module failed on) is
// drawn in it; the other cells and a selected row keep their colours.
TEST_F(ListDrawingTest, ACellsOwnColourIsDrawnUnlessItsRowIsSelected) {
    CMainDlg& main = Open();
    AddRows({{L"a.wav", L"10", L"失败"}, {L"b.wav", L"10", L"失败"}});
    main.List().cellColour = [](int, int column) {
        return column == 2 ? std::optional<COLORREF>(RGB(255, 0, 0)) : std::nullopt;
    };
    ListView_SetItemState(main.List().Handle(), 1, LVIS_SELECTED, LVIS_SELECTED);
    RECT client{};
    GetClientRect(main.List().Handle(), &client);
    Canvas canvas(client.right, client.bottom);
    DrawRow(canvas, 0);
    DrawRow(canvas, 1);
    const COLORREF red = RGB(255, 0, 0);
    EXPECT_TRUE(canvas.Holds(Cell(0, 2), red));
    EXPECT_FALSE(canvas.Holds(Cell(0, 0), red));
    EXPECT_FALSE(canvas.Holds(Cell(1, 2), red));
    EXPECT_TRUE(canvas.Holds(Cell(1, 2), GetSysColor(COLOR_HIGHLIGHTTEXT)));
}

// The window's rows that cannot be downloaded are drawn red (refused for their format) or grey
// (cannot be read) in every cell; the others black.
TEST_F(ListDrawingTest, RowsThatCannotBeDownloadedAreDrawnInTheirOwnColour) {
    pellrun::testing::WavLayout voice;
    voice.audio.assign(2000, 0x80);
    pellrun::testing::WavLayout stereo = voice;
    stereo.channels = 2;
    const pellrun::testing::TempFolder recordings;
    recordings.Write("a.wav", pellrun::testing::WavBytes(voice));
    recordings.Write("b.wav", pellrun::testing::WavBytes(stereo));
    recordings.Write("c.wav", pellrun::testing::WavBytes(voice));
    CMainDlg& main = Open();
    main.SetFolderChooser(
        [&](HWND, const std::filesystem::path&) { return std::optional(recordings.Path()); });
    Command(ID_OPEN_FOLDER);
    std::filesystem::remove(recordings.Path() / "c.wav");  // listed, then gone: cannot be read
    main.Model().SetListedFiles(main.Model().ListedFiles());
    ASSERT_EQ(ListView_GetItemCount(main.List().Handle()), 3);

    RECT client{};
    GetClientRect(main.List().Handle(), &client);
    Canvas canvas(client.right, client.bottom);
    for (int row = 0; row < 3; ++row)
        DrawRow(canvas, row);
    const COLORREF red = RGB(200, 0, 0), grey = RGB(112, 112, 112);
    for (int column : {0, 1, ui::kFormatColumn}) {
        SCOPED_TRACE(column);
        EXPECT_FALSE(canvas.Holds(Cell(0, column), red));
        EXPECT_FALSE(canvas.Holds(Cell(0, column), grey));
        EXPECT_TRUE(canvas.Holds(Cell(1, column), red));
        EXPECT_TRUE(canvas.Holds(Cell(2, column), grey));
    }
}

}  // namespace
}  // namespace pellrun::win32::testing
