// 生产记录 (template 161) over the record page model: the rows of records.db beside settings.ini
// newest first, each cell and the footer as the model writes them, and the filters.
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
        for (const Row& row :
             {Row{"2026-12-16T01:00:00.000Z", "\\\\.\\COM5", RecordOutcome::Done},
              Row{"2026-12-16T01:10:00.000Z", "\\\\.\\COM7", RecordOutcome::Failed},
              Row{"2026-12-16T01:20:00.000Z", "\\\\.\\COM5", RecordOutcome::Done}}) {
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

    std::unique_ptr<CRecordDlg> dialog;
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

    // 失败 in the outcome list: one row; then a port typed and 查询.
    SendMessageW(Item(IDC_RECORD_OUTCOME), CB_SETCURSEL, 2, 0);
    SendMessageW(page.Handle(), WM_COMMAND, MAKEWPARAM(IDC_RECORD_OUTCOME, CBN_SELCHANGE), 0);
    ASSERT_TRUE(DispatchUntil([&] { return !page.Page().Reading(); }));
    ASSERT_EQ(Rows(), 1);
    EXPECT_EQ(page.Page().Rows()[0].outcome, RecordOutcome::Failed);
    SendMessageW(Item(IDC_RECORD_OUTCOME), CB_SETCURSEL, 0, 0);
    SetWindowTextW(Item(IDC_RECORD_PORT), L"\\\\.\\COM5");
    SendMessageW(page.Handle(), WM_COMMAND, IDC_RECORD_QUERY, 0);
    ASSERT_TRUE(DispatchUntil([&] { return !page.Page().Reading(); }));
    EXPECT_EQ(Rows(), 2);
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
