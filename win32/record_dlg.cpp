#include "win32/record_dlg.h"

#include <iterator>

#include "core/report/record_report.h"
#include "win32/message_box.h"
#include "win32/resource_ids.h"
#include "win32/text.h"

namespace pellrun::win32 {

namespace {

// The outcome list after "全部", in this order.
constexpr RecordOutcome kOutcomeItems[] = {RecordOutcome::Done, RecordOutcome::Failed,
                                           RecordOutcome::Stopped, RecordOutcome::Unverified,
                                           RecordOutcome::Interrupted};
constexpr int kColumnWidth = 90;  // pixels at 96 dpi

std::string OutcomeText(RecordOutcome outcome) {
    for (const OutcomeStyle& style : kOutcomeStyles)
        if (style.outcome == outcome) return style.name;
    return {};
}

std::string Trimmed(const std::wstring& text) {
    const size_t begin = text.find_first_not_of(L" \t");
    if (begin == std::wstring::npos) return {};
    return Utf8(text.substr(begin, text.find_last_not_of(L" \t") - begin + 1));
}

std::wstring ControlText(HWND control) {
    std::wstring text(static_cast<size_t>(GetWindowTextLengthW(control)) + 1, L'\0');
    text.resize(
        static_cast<size_t>(GetWindowTextW(control, text.data(), static_cast<int>(text.size()))));
    return text;
}

}  // namespace

CRecordDlg::CRecordDlg(std::unique_ptr<ProductionRecord> record, ui::RecordPageModel::Post post)
    : page_(
          std::make_unique<ui::RecordPageModel>(std::move(record), std::move(post), kSystemZone)) {
    page_->Observe([this](ui::RecordPageChange change) { OnChange(change); });
}

// The page's worker ends with it; what it still posts finds no page and is dropped.
CRecordDlg::~CRecordDlg() {
    page_.reset();
    if (window_ != nullptr && IsWindow(window_)) DestroyWindow(window_);
}

void CRecordDlg::RunModal(HWND owner) {
    modal_ = true;
    DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_RECORD), owner, Procedure,
                    reinterpret_cast<LPARAM>(this));
}

HWND CRecordDlg::Create(HWND owner) {
    modal_ = false;
    CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_RECORD), owner, Procedure,
                       reinterpret_cast<LPARAM>(this));
    return window_;
}

INT_PTR CALLBACK CRecordDlg::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        auto* self = reinterpret_cast<CRecordDlg*>(lParam);
        SetWindowLongPtrW(window, DWLP_USER, lParam);
        self->window_ = window;
        self->OnInitDialog();
        return TRUE;
    }
    auto* self = reinterpret_cast<CRecordDlg*>(GetWindowLongPtrW(window, DWLP_USER));
    return self != nullptr ? self->Handle(message, wParam) : FALSE;
}

INT_PTR CRecordDlg::Handle(UINT message, WPARAM wParam) {
    switch (message) {
        case WM_COMMAND:
            switch (LOWORD(wParam)) {
                case IDC_RECORD_QUERY:
                case IDOK:  // Enter in a filter field
                    Apply();
                    return TRUE;
                case IDC_RECORD_OUTCOME:
                    if (HIWORD(wParam) == CBN_SELCHANGE) Apply();
                    return TRUE;
                case IDC_RECORD_MORE:
                    page_->FetchMore();
                    EnableWindow(GetDlgItem(window_, IDC_RECORD_MORE), FALSE);
                    return TRUE;
                case kChartsButton:
                    ShowCharts(!chartsShown_);
                    return TRUE;
                case IDC_RECORD_CLOSE:
                case IDCANCEL:
                    End();
                    return TRUE;
                default:
                    return FALSE;
            }
        case WM_NCDESTROY:
            window_ = nullptr;
            return FALSE;
        default:
            return FALSE;
    }
}

void CRecordDlg::OnInitDialog() {
    HWND outcome = GetDlgItem(window_, IDC_RECORD_OUTCOME);
    SendMessageW(outcome, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"全部"));
    for (RecordOutcome item : kOutcomeItems)
        SendMessageW(outcome, CB_ADDSTRING, 0,
                     reinterpret_cast<LPARAM>(Wide(OutcomeText(item)).c_str()));
    SendMessageW(outcome, CB_SETCURSEL, 0, 0);

    HWND list = GetDlgItem(window_, IDC_RECORD_LIST);
    ListView_SetExtendedListViewStyle(list, LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
    HDC dc = GetDC(window_);
    const int width = MulDiv(kColumnWidth, GetDeviceCaps(dc, LOGPIXELSX), 96);
    ReleaseDC(window_, dc);
    const std::vector<std::string>& columns = ui::RecordPageModel::Columns();
    for (size_t i = 0; i < columns.size(); ++i) {
        std::wstring title = Wide(columns[i]);
        LVCOLUMNW column{};
        column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
        column.fmt =
            ui::RecordPageModel::IsFigureColumn(static_cast<int>(i)) ? LVCFMT_RIGHT : LVCFMT_LEFT;
        column.cx = width;
        column.pszText = title.data();
        ListView_InsertColumn(list, static_cast<int>(i), &column);
    }
    EnableWindow(GetDlgItem(window_, IDC_RECORD_MORE), FALSE);
    CreateChartsView();
    Apply();
}

// The charts take the list's place; the 图表 button sits beside 更多, as wide as it.
void CRecordDlg::CreateChartsView() {
    RECT list;
    GetWindowRect(GetDlgItem(window_, IDC_RECORD_LIST), &list);
    MapWindowPoints(nullptr, window_, reinterpret_cast<POINT*>(&list), 2);
    HFONT font = reinterpret_cast<HFONT>(SendMessageW(window_, WM_GETFONT, 0, 0));
    chartsView_.Create(window_, list, font);

    RECT more;
    GetWindowRect(GetDlgItem(window_, IDC_RECORD_MORE), &more);
    MapWindowPoints(nullptr, window_, reinterpret_cast<POINT*>(&more), 2);
    const int width = more.right - more.left;
    HWND button = CreateWindowExW(
        0, L"BUTTON", L"图表", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX | BS_PUSHLIKE,
        more.right + width / 6, more.top, width, more.bottom - more.top, window_,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(kChartsButton)), GetModuleHandleW(nullptr),
        nullptr);
    SendMessageW(button, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
}

void CRecordDlg::ShowCharts(bool shown) {
    chartsShown_ = shown;
    SendDlgItemMessageW(window_, kChartsButton, BM_SETCHECK, shown ? BST_CHECKED : BST_UNCHECKED,
                        0);
    ShowWindow(GetDlgItem(window_, IDC_RECORD_LIST), shown ? SW_HIDE : SW_SHOW);
    ShowWindow(chartsView_.Handle(), shown ? SW_SHOW : SW_HIDE);
    DrawChartsIfShown();
}

// Charts are drawn only while they are shown; the latest periods only, as many as an eye reads.
void CRecordDlg::DrawChartsIfShown() {
    if (chartsShown_) chartsView_.SetCharts(page_->Charts().Recent(ui::kChartPeriodsShown));
}

void CRecordDlg::Apply() {
    ui::RecordPageFilters filters;
    const int outcome =
        static_cast<int>(SendMessageW(GetDlgItem(window_, IDC_RECORD_OUTCOME), CB_GETCURSEL, 0, 0));
    if (outcome > 0 && outcome <= static_cast<int>(std::size(kOutcomeItems)))
        filters.outcome = kOutcomeItems[outcome - 1];
    filters.port = Trimmed(ControlText(GetDlgItem(window_, IDC_RECORD_PORT)));
    filters.batch = Trimmed(ControlText(GetDlgItem(window_, IDC_RECORD_BATCH)));
    filters.operatorName = Trimmed(ControlText(GetDlgItem(window_, IDC_RECORD_OPERATOR)));
    page_->SetFilters(filters);
    page_->Apply();
}

void CRecordDlg::OnChange(ui::RecordPageChange change) {
    if (window_ == nullptr) return;
    switch (change) {
        case ui::RecordPageChange::Rows:
            ListView_DeleteAllItems(GetDlgItem(window_, IDC_RECORD_LIST));
            ShowRows(0);
            break;
        case ui::RecordPageChange::MoreRows:
            ShowRows(
                static_cast<size_t>(ListView_GetItemCount(GetDlgItem(window_, IDC_RECORD_LIST))));
            break;
        case ui::RecordPageChange::Counts:
            SetDlgItemTextW(window_, IDC_RECORD_FOOTER, Wide(page_->FooterText()).c_str());
            SetDlgItemTextW(window_, IDC_RECORD_YIELD_NOTE, Wide(page_->YieldNote()).c_str());
            DrawChartsIfShown();
            break;
        case ui::RecordPageChange::ReadFailed:
            SetDlgItemTextW(window_, IDC_RECORD_FOOTER, Wide(page_->ReadError()).c_str());
            ShowMessage(window_, Wide(page_->ReadError()));
            break;
        case ui::RecordPageChange::FileBusy:
            break;
    }
    EnableWindow(GetDlgItem(window_, IDC_RECORD_MORE), page_->CanFetchMore());
}

// The rows from `from` on, each cell as the page writes it.
void CRecordDlg::ShowRows(size_t from) {
    HWND list = GetDlgItem(window_, IDC_RECORD_LIST);
    const std::vector<RecordRow>& rows = page_->Rows();
    const int columns = static_cast<int>(ui::RecordPageModel::Columns().size());
    for (size_t i = from; i < rows.size(); ++i) {
        std::wstring first = Wide(page_->Cell(rows[i], 0));
        LVITEMW item{};
        item.mask = LVIF_TEXT;
        item.iItem = static_cast<int>(i);
        item.pszText = first.data();
        const int row = ListView_InsertItem(list, &item);
        for (int column = 1; column < columns; ++column) {
            std::wstring cell = Wide(page_->Cell(rows[i], column));
            ListView_SetItemText(list, row, column, cell.data());
        }
    }
}

void CRecordDlg::End() {
    ended_ = true;
    if (modal_)
        EndDialog(window_, 0);
    else
        DestroyWindow(window_);
}

}  // namespace pellrun::win32
