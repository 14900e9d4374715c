// The bench's row in the main window over ui::BenchEntryModel: 批次设置… takes who and which
// batch, remembered and shown with the batch's count from records.db; the 序列号 field takes a
// scanner's keys and Enter, and warns when the batch has that serial written already.
#include "core/record/production_record.h"
#include "core/record/record_settings.h"
#include "tests/core/record/record_fixture.h"
#include "tests/win32/device_fixture.h"

namespace pellrun::win32::testing {
namespace {

class BenchEntryTest : public DeviceCommandsTest {
  protected:
    // Done modules in records.db beside settings.ini: (batch, serial) each.
    void Seed(const std::vector<std::pair<std::string, std::string>>& done) {
        auto opened = ProductionRecord::Open(ResolveRecordTarget({}, SettingsPath()));
        ASSERT_NE(opened.record, nullptr) << opened.error;
        for (const auto& [batch, serial] : done) {
            AttemptStart start = pellrun::testing::StartOf("COM5", "2026-12-16T01:00:00.000Z");
            start.batch = batch;
            start.serial = serial;
            opened.record->Finish(opened.record->Begin(start),
                                  pellrun::testing::EndOf(RecordOutcome::Done, start.started));
        }
    }
    std::wstring Status() const { return WindowText(Control(IDC_BENCH_STATUS)); }
    bool StatusBecomes(const std::wstring& text) {
        return DispatchUntil([&] { return Status() == text; });
    }
    // 批次设置… answered with `fields` (操作员, 批次/工单, 目标数量) and 确定; then 取消, for a
    // dialog that stays open.
    void EnterThroughDialog(const std::vector<std::wstring>& fields) {
        ModalWatch watch(
            [&](HWND dialog) {
                EXPECT_EQ(WindowText(dialog), L"批次设置");
                const int ids[] = {IDC_BENCH_OPERATOR, IDC_BENCH_BATCH, IDC_BENCH_TARGET};
                for (size_t i = 0; i < fields.size(); ++i)
                    SetWindowTextW(GetDlgItem(dialog, ids[i]), fields[i].c_str());
                PostMessageW(dialog, WM_COMMAND, IDOK, 0);
                PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
            },
            ModalWatch::Closing::ByInspect);
        Command(IDC_BENCH_ENTRY);
        EXPECT_EQ(watch.Seen(), 1);
    }
};

TEST_F(BenchEntryTest, TheEntryIsTakenRememberedAndShownWithTheBatchCount) {
    Seed({{"B-7", "SN-1"}, {"B-7", "SN-2"}, {"B-8", "SN-3"}});
    Open();
    EXPECT_EQ(Status(), L"");
    EXPECT_EQ(WindowText(Control(IDC_BENCH_ENTRY)), L"批次设置…");

    EnterThroughDialog({L" 王工 ", L"B-7", L"500"});
    EXPECT_TRUE(StatusBecomes(L"操作员：王工　批次：B-7　本批 2 / 500")) << Status();
    EXPECT_TRUE(messages.empty());

    // A target the model cannot read is asked again, and the entry stays as it was.
    EnterThroughDialog({L"李工", L"B-8", L"0"});
    EXPECT_EQ(messages, std::vector<std::wstring>{Wide(ui::kTargetPrompt)});
    EXPECT_EQ(window->BenchEntry().Model().Entry().operatorName, "王工");

    // The next run of the window finds it, and so does every record row of the bench.
    window.reset();
    Open();
    EXPECT_TRUE(StatusBecomes(L"操作员：王工　批次：B-7　本批 2 / 500")) << Status();
    EXPECT_EQ(LoadRecordSettings(SettingsPath()).batch, "B-7");
}

// A scanner types into the field and presses Enter: the serial waits for the next module, and a
// serial a done module of this batch already has is warned of once.
TEST_F(BenchEntryTest, AScannedSerialIsHeldAndWarnedOfWhenTheBatchHasIt) {
    Seed({{"B-7", "SN-0042"}, {"B-8", "SN-0099"}});
    CMainDlg& main = Open();
    ASSERT_TRUE(main.BenchEntry().Model().SetEntry({"王工", "B-7", 0}));
    HWND field = Control(IDC_BENCH_SERIAL);
    const auto scan = [&](const std::wstring& serial) {
        for (wchar_t key : serial)
            SendMessageW(field, WM_CHAR, key, 0);
        SendMessageW(field, WM_KEYDOWN, VK_RETURN, 0);
    };
    // Asked in order: the answers for the first two have come when the third one's warning has.
    for (const wchar_t* serial : {L"SN-0043", L"SN-0099", L"SN-0042"}) {
        SetWindowTextW(field, L"");
        scan(serial);
        EXPECT_EQ(main.BenchEntry().Model().PendingSerial(), Utf8(serial));
    }
    ASSERT_TRUE(DispatchUntil([&] { return !messages.empty(); }));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].rfind(L"序列号 SN-0042 在本批已写过（记录 ", 0), 0u) << messages[0];
    EXPECT_EQ(WindowText(field), L"SN-0042");

    // The next module's pass takes it; the field follows.
    EXPECT_EQ(main.BenchEntry().TakeSerial(), "SN-0042");
    EXPECT_TRUE(DispatchUntil([&] { return WindowText(field).empty(); }));
    EXPECT_EQ(main.BenchEntry().TakeSerial(), "");
}

// The row sits under the list and its capacity line, inside the window, its controls side by
// side.
TEST_F(BenchEntryTest, TheRowSitsUnderTheListInsideTheWindow) {
    Open();
    RECT client{};
    GetClientRect(window->Handle(), &client);
    const RECT list = ClientRectOf(window->Handle(), Control(IDC_CAPACITY_LINE));
    const RECT status = ClientRectOf(window->Handle(), Control(IDC_STATUS));
    int left = list.left;
    for (int id : {IDC_BENCH_STATUS, IDC_BENCH_ENTRY, IDC_BENCH_SERIAL_LABEL, IDC_BENCH_SERIAL}) {
        const RECT r = ClientRectOf(window->Handle(), Control(id));
        EXPECT_GE(r.top, list.bottom) << id;
        EXPECT_LE(r.bottom, status.top) << id;
        EXPECT_GE(r.left, left) << id;
        EXPECT_GT(r.right, r.left) << id;
        EXPECT_LE(r.right, client.right) << id;
        left = r.right;
    }
}

}  // namespace
}  // namespace pellrun::win32::testing
