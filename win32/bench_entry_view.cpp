#include "win32/bench_entry_view.h"

#ifdef PELLRUN_HAS_RECORD
#include "core/record/batch_progress.h"
#endif
#include "win32/message_box.h"
#include "win32/resource_ids.h"
#include "win32/scanner_field.h"
#include "win32/text.h"

namespace pellrun::win32 {

CBenchEntryDlg::CBenchEntryDlg(BenchEntry entry)
    : CDialogBase(IDD_BENCH_ENTRY), entry_(std::move(entry)) {
    OnCommandId(IDOK, [this] { OnOk(); });
}

bool CBenchEntryDlg::OnInitDialog() {
    SetWindowTextW(Item(IDC_BENCH_OPERATOR), Wide(entry_.operatorName).c_str());
    SetWindowTextW(Item(IDC_BENCH_BATCH), Wide(entry_.batch).c_str());
    SetWindowTextW(Item(IDC_BENCH_TARGET),
                   entry_.target > 0 ? std::to_wstring(entry_.target).c_str() : L"");
    return true;
}

// A target the model cannot read is asked for again; the dialog stays open.
void CBenchEntryDlg::OnOk() {
    const std::optional<int> target =
        ui::BenchEntryModel::ParseTarget(Utf8(ItemText(IDC_BENCH_TARGET)));
    if (!target) {
        Say(Wide(ui::kTargetPrompt), MB_ICONWARNING);
        SetFocus(Item(IDC_BENCH_TARGET));
        return;
    }
    entry_ = {Utf8(ItemText(IDC_BENCH_OPERATOR)), Utf8(ItemText(IDC_BENCH_BATCH)), *target};
    End(IDOK);
}

CBenchEntryView::CBenchEntryView(std::string settingsPath, ui::BackgroundWorker::Post post,
                                 std::function<ProductionRecord*()> record)
    : model_(std::move(settingsPath)),
      post_(post),
      record_(std::move(record)),
      worker_(std::move(post)) {}

CBenchEntryView::~CBenchEntryView() {
    if (serial_ != nullptr) StopTakingScans(serial_);
}

void CBenchEntryView::Create(HWND window) {
    window_ = window;
    HINSTANCE module = GetModuleHandleW(nullptr);
    const auto make = [&](const wchar_t* kind, const wchar_t* text, DWORD style, DWORD extended,
                          int id) {
        HWND control =
            CreateWindowExW(extended, kind, text, WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0, window,
                            reinterpret_cast<HMENU>(INT_PTR{id}), module, nullptr);
        SendMessageW(control, WM_SETFONT, SendMessageW(window, WM_GETFONT, 0, 0), FALSE);
        return control;
    };
    status_ = make(L"STATIC", L"", SS_LEFT | SS_CENTERIMAGE | SS_ENDELLIPSIS, 0, IDC_BENCH_STATUS);
    button_ = make(L"BUTTON", L"批次设置…", BS_PUSHBUTTON | WS_TABSTOP, 0, IDC_BENCH_ENTRY);
    serialLabel_ = make(L"STATIC", L"序列号", SS_RIGHT | SS_CENTERIMAGE, 0, IDC_BENCH_SERIAL_LABEL);
    serial_ = make(L"EDIT", L"", ES_AUTOHSCROLL | WS_TABSTOP, WS_EX_CLIENTEDGE, IDC_BENCH_SERIAL);
    SendMessageW(serial_, EM_SETCUEBANNER, TRUE, reinterpret_cast<LPARAM>(L"扫描模块序列号"));
    TakeScansFrom(serial_, [this] { SerialEntered(); });
    model_.Observe([this] { Redraw(); });
    model_.SetQueries(RecordQueries());
    Redraw();
}

void CBenchEntryView::Place(const RECT& row, const std::function<int(int)>& scaled) {
    const int height = row.bottom - row.top;
    const int serialLeft = row.right - scaled(200);
    const int labelLeft = serialLeft - scaled(56);
    const int buttonLeft = labelLeft - scaled(96);
    MoveWindow(serial_, serialLeft, row.top, row.right - serialLeft, height, TRUE);
    MoveWindow(serialLabel_, labelLeft, row.top, scaled(50), height, TRUE);
    MoveWindow(button_, buttonLeft, row.top, scaled(90), height, TRUE);
    MoveWindow(status_, row.left, row.top, buttonLeft - scaled(6) - row.left, height, TRUE);
}

bool CBenchEntryView::OnCommand(int id) {
    if (id != IDC_BENCH_ENTRY) return false;
    OpenEntryDialog();
    return true;
}

std::string CBenchEntryView::TakeSerial() {
    std::string serial = model_.TakeSerial();
    post_([this] { SetWindowTextW(serial_, Wide(model_.PendingSerial()).c_str()); });
    return serial;
}

void CBenchEntryView::OpenEntryDialog() {
    CBenchEntryDlg dialog(model_.Entry());
    if (dialog.RunModal(window_) != IDOK) return;
    if (!model_.SetEntry(dialog.Entry()))
        ShowMessage(window_, Wide(model_.EntryRefusal()), MB_ICONWARNING);
}

// A scanner ends with Enter: the serial is taken for the next module and shown as taken.
void CBenchEntryView::SerialEntered() {
    model_.ScanSerial(Utf8(WindowTextOf(serial_)));
    SetWindowTextW(serial_, Wide(model_.PendingSerial()).c_str());
    SendMessageW(serial_, EM_SETSEL, 0, -1);  // the next scan replaces it
}

void CBenchEntryView::Redraw() {
    SetWindowTextW(status_, Wide(model_.StatusText()).c_str());
    if (const std::string warning = model_.TakeWarning(); !warning.empty())
        ShowMessage(window_, Wide(warning), MB_ICONWARNING);
}

// Enter in the field is the scanner's end, not the dialog's default button.
// Asked on the worker's thread, answered to the model on the window's.
ui::BenchRecordQueries CBenchEntryView::RecordQueries() {
#ifdef PELLRUN_HAS_RECORD
    return {[this](const std::string& batch) {
                ProductionRecord* record = record_ ? record_() : nullptr;
                if (record == nullptr) return;
                worker_.Run([this, record, batch]() -> std::function<void()> {
                    std::string error;
                    const std::optional<std::int64_t> done = DoneInBatch(*record, batch, error);
                    return [this, batch, done] { model_.BatchCounted(batch, done); };
                });
            },
            [this](const std::string& batch, const std::string& serial) {
                ProductionRecord* record = record_ ? record_() : nullptr;
                if (record == nullptr) return;
                worker_.Run([this, record, batch, serial]() -> std::function<void()> {
                    std::string error;
                    const std::optional<RecordRow> before =
                        SerialWrittenBefore(*record, batch, serial, error);
                    const std::optional<std::int64_t> row =
                        before ? std::optional<std::int64_t>(before->id) : std::nullopt;
                    return
                        [this, batch, serial, row] { model_.SerialLookedUp(batch, serial, row); };
                });
            }};
#else
    return {};
#endif
}

}  // namespace pellrun::win32
