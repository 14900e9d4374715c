// 生产记录 (template 161) over the record page model: the rows of records.db beside settings.ini
// newest first, each cell and the footer as the model writes them, and the filters.
#include <algorithm>
#include <fstream>
#include <sstream>

#include "core/record/production_record.h"
#include "core/record/record_settings.h"
#include "tests/core/record/record_fixture.h"
#include "tests/win32/device_fixture.h"
#include "win32/record_dlg.h"

namespace pellrun::win32::testing {
namespace {

class RecordDialogTest : public DeviceCommandsTest {
  protected:
    void TearDown() override {
        dialog.reset();
        DeviceCommandsTest::TearDown();
    }
    std::unique_ptr<ProductionRecord> Record() {
        auto opened = ProductionRecord::Open(ResolveRecordTarget({}, SettingsPath()));
        EXPECT_NE(opened.record, nullptr) << opened.error;
        return std::move(opened.record);
    }
    void Seed() {
        auto record = Record();
        struct Row {
            const char* started;
            const char* port;
            RecordOutcome outcome;
        };
        for (const Row& row : {Row{"2026-12-16T01:00:00.000Z", "COM5", RecordOutcome::Done},
                               Row{"2026-12-16T01:10:00.000Z", "COM7", RecordOutcome::Failed},
                               Row{"2026-12-16T01:20:00.000Z", "COM5", RecordOutcome::Done}}) {
            AttemptStart start = pellrun::testing::StartOf(row.port, row.started);
            start.batch = "批次1";
            record->Finish(
                record->Begin(start),
                pellrun::testing::EndOf(row.outcome, start.started + std::chrono::seconds(20)));
        }
    }
    CRecordDlg& OpenDialog() {
        dialog = std::make_unique<CRecordDlg>(
            Record(), [this](std::function<void()> event) { window->PostEvent(std::move(event)); });
        EXPECT_NE(dialog->Create(window->Handle()), nullptr);
        EXPECT_TRUE(DispatchUntil([&] { return !dialog->Page().Reading(); }));
        return *dialog;
    }
    HWND Item(int id) const { return GetDlgItem(dialog->Handle(), id); }
    int Rows() const { return ListView_GetItemCount(Item(IDC_RECORD_LIST)); }
    std::wstring Cell(int row, int column) const {
        wchar_t text[256] = {};
        ListView_GetItemText(Item(IDC_RECORD_LIST), row, column, text, 256);
        return text;
    }

    // Shown within the dialog (the dialog itself stays hidden in the tests).
    static bool Shown(HWND control) {
        return (GetWindowLongW(control, GWL_STYLE) & WS_VISIBLE) != 0;
    }

    // The save box answered with `path` (nothing: cancelled); each box asked is kept.
    void AnswerSaveBoxWith(std::optional<std::filesystem::path> path) {
        dialog->SetSaveFileChooser([this, path](HWND, const SaveBox& box) {
            boxes.push_back(box);
            return path;
        });
    }
    bool Enabled(int id) const { return IsWindowEnabled(Item(id)) != FALSE; }
    // Presses `button` and serves the window until the file's end is told.
    void PressAndWaitForMessage(int button) {
        const size_t before = messages.size();
        SendMessageW(dialog->Handle(), WM_COMMAND, button, 0);
        EXPECT_FALSE(Enabled(IDC_RECORD_EXPORT));  // one file at a time
        EXPECT_FALSE(Enabled(IDC_RECORD_REPORT));
        EXPECT_TRUE(DispatchUntil([&] { return messages.size() > before; }));
        EXPECT_TRUE(Enabled(IDC_RECORD_EXPORT));
        EXPECT_TRUE(Enabled(IDC_RECORD_REPORT));
    }
    static std::string Read(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::unique_ptr<CRecordDlg> dialog;
    std::vector<SaveBox> boxes;
};

TEST_F(RecordDialogTest, ShowsTheRowsNewestFirstWithTheFooterAndFilters) {
    Open();
    Seed();
    CRecordDlg& page = OpenDialog();
    EXPECT_EQ(WindowText(page.Handle()), L"生产记录");
    ASSERT_EQ(Rows(), 3);
    const std::vector<std::string>& columns = ui::RecordPageModel::Columns();
    EXPECT_EQ(Header_GetItemCount(ListView_GetHeader(Item(IDC_RECORD_LIST))),
              static_cast<int>(columns.size()));
    const std::vector<RecordRow>& rows = page.Page().Rows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_GT(rows[0].started, rows[2].started);  // newest first
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < static_cast<int>(columns.size()); ++column)
            EXPECT_EQ(Cell(row, column),
                      Wide(page.Page().Cell(rows[static_cast<size_t>(row)], column)))
                << row << "," << column;
    EXPECT_FALSE(page.Page().FooterText().empty());
    EXPECT_EQ(WindowText(Item(IDC_RECORD_FOOTER)), Wide(page.Page().FooterText()));
    // The start time is shown whole, not cut to "2026-12-16 0…".
    const std::wstring started = Cell(0, 0);
    EXPECT_GT(ListView_GetColumnWidth(Item(IDC_RECORD_LIST), 0),
              ListView_GetStringWidth(Item(IDC_RECORD_LIST), started.c_str()))
        << Utf8(started);

    // 失败 in the outcome list: one row; then a port typed and 查询.
    SendMessageW(Item(IDC_RECORD_OUTCOME), CB_SETCURSEL, 2, 0);
    SendMessageW(page.Handle(), WM_COMMAND, MAKEWPARAM(IDC_RECORD_OUTCOME, CBN_SELCHANGE), 0);
    ASSERT_TRUE(DispatchUntil([&] { return !page.Page().Reading(); }));
    ASSERT_EQ(Rows(), 1);
    EXPECT_EQ(page.Page().Rows()[0].outcome, RecordOutcome::Failed);
    SendMessageW(Item(IDC_RECORD_OUTCOME), CB_SETCURSEL, 0, 0);
    SetWindowTextW(Item(IDC_RECORD_PORT), L"COM5");
    SendMessageW(page.Handle(), WM_COMMAND, IDC_RECORD_QUERY, 0);
    ASSERT_TRUE(DispatchUntil([&] { return !page.Page().Reading(); }));
    EXPECT_EQ(Rows(), 2);
    EXPECT_TRUE(messages.empty());

    // 日期: the boxes take effect only while it is ticked; the rows are of 2026-12-16.
    EXPECT_FALSE(IsWindowEnabled(Item(IDC_RECORD_FROM)));
    const auto setDays = [&](WORD from, WORD to) {
        SYSTEMTIME day{};
        day.wYear = 2026;
        day.wMonth = 12;
        day.wDay = from;
        SendMessageW(Item(IDC_RECORD_FROM), DTM_SETSYSTEMTIME, GDT_VALID,
                     reinterpret_cast<LPARAM>(&day));
        day.wDay = to;
        SendMessageW(Item(IDC_RECORD_TO), DTM_SETSYSTEMTIME, GDT_VALID,
                     reinterpret_cast<LPARAM>(&day));
    };
    const struct {
        WORD from, to;
        int rows;
    } days[] = {{18, 20, 0}, {15, 17, 2}};
    CheckDlgButton(page.Handle(), IDC_RECORD_BY_DATE, BST_CHECKED);
    SendMessageW(page.Handle(), WM_COMMAND, MAKEWPARAM(IDC_RECORD_BY_DATE, BN_CLICKED), 0);
    EXPECT_TRUE(IsWindowEnabled(Item(IDC_RECORD_FROM)));
    for (const auto& c : days) {
        setDays(c.from, c.to);
        SendMessageW(page.Handle(), WM_COMMAND, IDC_RECORD_QUERY, 0);
        ASSERT_TRUE(DispatchUntil([&] { return !page.Page().Reading(); }));
        EXPECT_EQ(Rows(), c.rows) << c.from << "-" << c.to;
        ASSERT_TRUE(page.Page().Filters().from.has_value());
        EXPECT_EQ(page.Page().Filters().from->day, c.from);
    }
    CheckDlgButton(page.Handle(), IDC_RECORD_BY_DATE, BST_UNCHECKED);
    SendMessageW(page.Handle(), WM_COMMAND, MAKEWPARAM(IDC_RECORD_BY_DATE, BN_CLICKED), 0);
    ASSERT_TRUE(DispatchUntil([&] { return !page.Page().Reading(); }));
    EXPECT_FALSE(page.Page().Filters().from.has_value());
    EXPECT_EQ(Rows(), 2);

    // The charts' period, as the Qt window offers it.
    std::vector<std::wstring> periods;
    for (int i = 0; i < SendMessageW(Item(IDC_RECORD_PERIOD), CB_GETCOUNT, 0, 0); ++i) {
        wchar_t text[32] = {};
        SendMessageW(Item(IDC_RECORD_PERIOD), CB_GETLBTEXT, static_cast<WPARAM>(i),
                     reinterpret_cast<LPARAM>(text));
        periods.push_back(text);
    }
    EXPECT_EQ(periods, (std::vector<std::wstring>{L"按小时", L"按班次", L"按天"}));
    SendMessageW(Item(IDC_RECORD_PERIOD), CB_SETCURSEL, 2, 0);
    SendMessageW(page.Handle(), WM_COMMAND, MAKEWPARAM(IDC_RECORD_PERIOD, CBN_SELCHANGE), 0);
    ASSERT_TRUE(DispatchUntil([&] { return !page.Page().Reading(); }));
    EXPECT_EQ(page.Page().ReportByChosen(), ReportBy::Day);
    EXPECT_TRUE(messages.empty());

    SendMessageW(page.Handle(), WM_COMMAND, IDC_RECORD_CLOSE, 0);
    EXPECT_TRUE(page.Ended());
}

TEST_F(RecordDialogTest, TheChartsButtonShowsTheChartsInPlaceOfTheRows) {
    Open();
    Seed();
    CRecordDlg& page = OpenDialog();
    HWND charts = page.ChartsView().Handle();
    ASSERT_NE(charts, nullptr);
    EXPECT_FALSE(Shown(charts));
    EXPECT_TRUE(page.ChartsView().Charts().periods.empty());  // not drawn while hidden

    SendMessageW(page.Handle(), WM_COMMAND, CRecordDlg::kChartsButton, 0);
    EXPECT_TRUE(Shown(charts));
    EXPECT_FALSE(Shown(Item(IDC_RECORD_LIST)));
    const ui::RecordCharts& shown = page.ChartsView().Charts();
    ASSERT_FALSE(shown.periods.empty());
    std::int64_t attempts = 0;
    for (const auto& series : shown.stacked)
        for (std::int64_t count : series)
            attempts += count;
    EXPECT_EQ(attempts, 3);
    UpdateWindow(charts);  // paints through the back buffer

    SendMessageW(page.Handle(), WM_COMMAND, CRecordDlg::kChartsButton, 0);
    EXPECT_FALSE(Shown(charts));
    EXPECT_TRUE(Shown(Item(IDC_RECORD_LIST)));
    EXPECT_TRUE(messages.empty());
}

// 导出 CSV writes every row of the filter in the form chosen beside it: the page's Chinese
// headers and local times, or the record's own keys and UTC times.
TEST_F(RecordDialogTest, ExportsTheRowsInTheChosenForm) {
    Open();
    Seed();
    CRecordDlg& page = OpenDialog();
    HWND forms = Item(IDC_RECORD_EXPORT_FORM);
    ASSERT_EQ(SendMessageW(forms, CB_GETCOUNT, 0, 0), 2);
    EXPECT_EQ(SendMessageW(forms, CB_GETCURSEL, 0, 0), 0);  // the form people read
    const RecordRow& newest = page.Page().Rows()[0];
    const struct {
        int form;
        std::string header;
        std::string newestStarted;
    } cases[] = {
        {0, "\xEF\xBB\xBF开始时间,工位,端口,", page.Page().Cell(newest, 0)},
        {1, "\xEF\xBB\xBFid,started,ended,", "2026-12-16T01:20:00.000Z"},
    };
    for (const auto& c : cases) {
        const auto path = folder.Path() / ("导出" + std::to_string(c.form) + ".csv");
        SendMessageW(forms, CB_SETCURSEL, static_cast<WPARAM>(c.form), 0);
        AnswerSaveBoxWith(path);
        PressAndWaitForMessage(IDC_RECORD_EXPORT);
        ASSERT_FALSE(messages.empty());
        EXPECT_EQ(messages.back().rfind(L"已导出 3 条记录到 ", 0), 0u) << messages.back();
        const std::string text = Read(path);
        EXPECT_EQ(text.rfind(c.header, 0), 0u) << text;
        EXPECT_NE(text.find(c.newestStarted), std::string::npos) << text;
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 4);
    }
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back().suggested, L"生产记录.csv");

    // Cancelled: nothing is written or said. A folder that is not there: said, with the reason.
    messages.clear();
    AnswerSaveBoxWith(std::nullopt);
    SendMessageW(page.Handle(), WM_COMMAND, IDC_RECORD_EXPORT, 0);
    EXPECT_TRUE(Enabled(IDC_RECORD_EXPORT));
    AnswerSaveBoxWith(folder.Path() / "无此文件夹" / "x.csv");
    PressAndWaitForMessage(IDC_RECORD_EXPORT);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].rfind(L"导出失败：", 0), 0u) << messages[0];
}

// 生成报表… writes the HTML report of the filter and hands it to the shell, which shows it.
TEST_F(RecordDialogTest, TheReportIsWrittenAndOpened) {
    Open();
    Seed();
    CRecordDlg& page = OpenDialog();
    const auto path = folder.Path() / "生产报表.html";
    std::vector<std::filesystem::path> opened;
    bool opens = true;
    page.SetReportOpener([&](const std::filesystem::path& shown) {
        opened.push_back(shown);
        return opens;
    });
    AnswerSaveBoxWith(path);
    SendMessageW(page.Handle(), WM_COMMAND, IDC_RECORD_REPORT, 0);
    ASSERT_TRUE(DispatchUntil([&] { return !opened.empty(); }));
    EXPECT_EQ(opened[0], path);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(boxes.back().suggested, L"生产报表.html");
    const std::string html = Read(path);
    EXPECT_NE(html.find("<svg"), std::string::npos);
    EXPECT_NE(html.find("共 3 次尝试"), std::string::npos);

    // The shell cannot show it: the operator learns where it is.
    opens = false;
    PressAndWaitForMessage(IDC_RECORD_REPORT);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], L"报表已生成，但无法打开：" + path.wstring());
}

TEST_F(RecordDialogTest, TheWindowsCommandOpensIt) {
    Open();
    std::wstring caption;
    ModalWatch watch([&](HWND shown) { caption = WindowText(shown); });
    Command(ID_PRODUCTION_RECORD);
    EXPECT_EQ(caption, L"生产记录");
    EXPECT_TRUE(messages.empty());
}

}  // namespace
}  // namespace pellrun::win32::testing
