#include "win32/record_dlg.h"

#include <algorithm>
#include <iterator>
#include <string_view>

#include <commdlg.h>

#include "core/report/record_report.h"
#include "win32/message_box.h"
#include "win32/resource_ids.h"
#include "win32/text.h"

namespace pellrun::win32 {

namespace {

using namespace std::string_view_literals;

// Today's local date less `days`.
SYSTEMTIME DaysAgo(int days) {
    SYSTEMTIME today{};
    GetLocalTime(&today);
    FILETIME file{};
    SystemTimeToFileTime(&today, &file);
    ULARGE_INTEGER ticks{};
    ticks.LowPart = file.dwLowDateTime;
    ticks.HighPart = file.dwHighDateTime;
    constexpr ULONGLONG kTicksPerDay = 24ULL * 60 * 60 * 10'000'000;
    ticks.QuadPart -= static_cast<ULONGLONG>(days) * kTicksPerDay;
    file.dwLowDateTime = ticks.LowPart;
    file.dwHighDateTime = ticks.HighPart;
    SYSTEMTIME earlier{};
    FileTimeToSystemTime(&file, &earlier);
    return earlier;
}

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

}  // namespace

std::optional<std::filesystem::path> ChooseSaveFile(HWND owner, const SaveBox& box) {
    wchar_t path[MAX_PATH] = {};
    box.suggested.copy(path, MAX_PATH - 1);
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = owner;
    dialog.lpstrTitle = box.title.c_str();
    dialog.lpstrFilter = box.filter.c_str();
    dialog.lpstrFile = path;
    dialog.nMaxFile = MAX_PATH;
    dialog.lpstrDefExt = box.extension.c_str();
    dialog.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR;
    if (!GetSaveFileNameW(&dialog)) return std::nullopt;
    return std::filesystem::path(path);
}

bool OpenWithShell(const std::filesystem::path& path) {
    const HINSTANCE opened =
        ShellExecuteW(nullptr, L"open", path.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    return reinterpret_cast<INT_PTR>(opened) > 32;  // the shell's way of saying it worked
}

CRecordDlg::CRecordDlg(std::unique_ptr<ProductionRecord> record, ui::RecordPageModel::Post post)
    : CDialogBase(IDD_RECORD),
      page_(
          std::make_unique<ui::RecordPageModel>(std::move(record), std::move(post), kSystemZone)) {
    page_->Observe([this](ui::RecordPageChange change) { OnChange(change); });
    OnCommandId(IDC_RECORD_QUERY, [this] { Apply(); });
    OnCommandId(IDOK, [this] { Apply(); });  // Enter in a filter field
    OnCommandId(IDC_RECORD_MORE, [this] {
        page_->FetchMore();
        EnableWindow(Item(IDC_RECORD_MORE), FALSE);
    });
    OnCommandId(kChartsButton, [this] { ShowCharts(!chartsShown_); });
    OnCommandId(IDC_RECORD_EXPORT, [this] { OnExport(); });
    OnCommandId(IDC_RECORD_REPORT, [this] { OnReport(); });
    OnCommandId(IDC_RECORD_CLOSE, [this] { End(0); });
}

// The page's workers end with it, before the window they would draw on; what they still post
// finds no page and is dropped.
CRecordDlg::~CRecordDlg() {
    page_.reset();
}

bool CRecordDlg::OnCommand(int id, int code) {
    switch (id) {
        case IDC_RECORD_OUTCOME:
        case IDC_RECORD_PERIOD:
            if (code == CBN_SELCHANGE) Apply();
            return true;
        case IDC_RECORD_BY_DATE: {
            const bool byDate = IsDlgButtonChecked(window_, IDC_RECORD_BY_DATE) == BST_CHECKED;
            EnableWindow(Item(IDC_RECORD_FROM), byDate);
            EnableWindow(Item(IDC_RECORD_TO), byDate);
            Apply();
            return true;
        }
        default:
            return false;
    }
}

// A changed day in either date box filters again at once, as the other filters' choices do.
INT_PTR CRecordDlg::OnMessage(UINT message, WPARAM, LPARAM lParam) {
    if (message != WM_NOTIFY) return FALSE;
    const auto* notice = reinterpret_cast<const NMHDR*>(lParam);
    if (notice->code != DTN_DATETIMECHANGE) return FALSE;
    if (notice->idFrom == IDC_RECORD_FROM || notice->idFrom == IDC_RECORD_TO) Apply();
    return TRUE;
}

bool CRecordDlg::OnInitDialog() {
    HWND outcome = Item(IDC_RECORD_OUTCOME);
    SendMessageW(outcome, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"全部"));
    for (RecordOutcome item : kOutcomeItems)
        SendMessageW(outcome, CB_ADDSTRING, 0,
                     reinterpret_cast<LPARAM>(Wide(OutcomeText(item)).c_str()));
    SendMessageW(outcome, CB_SETCURSEL, 0, 0);
    HWND forms = Item(IDC_RECORD_EXPORT_FORM);
    for (const ui::CsvFormItem& item : ui::kCsvFormItems)
        SendMessageW(forms, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wide(item.text).c_str()));
    SendMessageW(forms, CB_SETCURSEL, 0, 0);
    HWND periods = Item(IDC_RECORD_PERIOD);
    for (const ui::PeriodItem& item : ui::kPeriodItems)
        SendMessageW(periods, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wide(item.text).c_str()));
    SendMessageW(periods, CB_SETCURSEL, 0, 0);
    SetDay(IDC_RECORD_FROM, DaysAgo(30));  // the last month, as the window offers it first

    HWND list = Item(IDC_RECORD_LIST);
    ListView_SetExtendedListViewStyle(list, LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
    HDC dc = GetDC(window_);
    const int width = MulDiv(kColumnWidth, GetDeviceCaps(dc, LOGPIXELSX), 96);
    // The start time is shown whole: as wide as a time in the list's font, and a margin.
    HGDIOBJ before =
        SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(list, WM_GETFONT, 0, 0)));
    SIZE time{};
    GetTextExtentPoint32W(dc, L"0000-00-00 00:00:00", 19, &time);
    SelectObject(dc, before);
    const int timeWidth =
        std::max(width, static_cast<int>(time.cx) + MulDiv(16, GetDeviceCaps(dc, LOGPIXELSX), 96));
    ReleaseDC(window_, dc);
    const std::vector<std::string>& columns = ui::RecordPageModel::Columns();
    for (size_t i = 0; i < columns.size(); ++i) {
        std::wstring title = Wide(columns[i]);
        LVCOLUMNW column{};
        column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
        column.fmt =
            ui::RecordPageModel::IsFigureColumn(static_cast<int>(i)) ? LVCFMT_RIGHT : LVCFMT_LEFT;
        column.cx = i == 0 ? timeWidth : width;
        column.pszText = title.data();
        ListView_InsertColumn(list, static_cast<int>(i), &column);
    }
    EnableWindow(Item(IDC_RECORD_MORE), FALSE);
    CreateChartsView();
    Apply();
    return true;
}

// The charts take the list's place; the 图表 button sits beside 更多, as wide as it.
void CRecordDlg::CreateChartsView() {
    RECT list;
    GetWindowRect(Item(IDC_RECORD_LIST), &list);
    MapWindowPoints(nullptr, window_, reinterpret_cast<POINT*>(&list), 2);
    HFONT font = reinterpret_cast<HFONT>(SendMessageW(window_, WM_GETFONT, 0, 0));
    chartsView_.Create(window_, list, font);

    RECT more;
    GetWindowRect(Item(IDC_RECORD_MORE), &more);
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
    ShowWindow(Item(IDC_RECORD_LIST), shown ? SW_HIDE : SW_SHOW);
    ShowWindow(chartsView_.Handle(), shown ? SW_SHOW : SW_HIDE);
    DrawChartsIfShown();
}

// Charts are drawn only while they are shown; the latest periods only, as many as an eye reads.
void CRecordDlg::DrawChartsIfShown() {
    if (chartsShown_) chartsView_.SetCharts(page_->Charts().Recent(ui::kChartPeriodsShown));
}

ui::LocalDay CRecordDlg::DayIn(int dateBox) const {
    SYSTEMTIME day{};
    SendMessageW(Item(dateBox), DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&day));
    return {day.wYear, day.wMonth, day.wDay};
}

void CRecordDlg::SetDay(int dateBox, const SYSTEMTIME& day) {
    SendMessageW(Item(dateBox), DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&day));
}

void CRecordDlg::Apply() {
    ui::RecordPageFilters filters;
    const int outcome =
        static_cast<int>(SendMessageW(Item(IDC_RECORD_OUTCOME), CB_GETCURSEL, 0, 0));
    if (outcome > 0 && outcome <= static_cast<int>(std::size(kOutcomeItems)))
        filters.outcome = kOutcomeItems[outcome - 1];
    if (IsDlgButtonChecked(window_, IDC_RECORD_BY_DATE) == BST_CHECKED) {
        filters.from = DayIn(IDC_RECORD_FROM);
        filters.to = DayIn(IDC_RECORD_TO);
    }
    filters.port = Trimmed(ItemText(IDC_RECORD_PORT));
    filters.batch = Trimmed(ItemText(IDC_RECORD_BATCH));
    filters.operatorName = Trimmed(ItemText(IDC_RECORD_OPERATOR));
    page_->SetFilters(filters);
    const int period = static_cast<int>(SendMessageW(Item(IDC_RECORD_PERIOD), CB_GETCURSEL, 0, 0));
    page_->SetReportBy(ui::kPeriodItems[period > 0 ? period : 0].by);
    page_->Apply();
}

void CRecordDlg::OnChange(ui::RecordPageChange change) {
    if (window_ == nullptr) return;
    switch (change) {
        case ui::RecordPageChange::Rows:
            ListView_DeleteAllItems(Item(IDC_RECORD_LIST));
            ShowRows(0);
            break;
        case ui::RecordPageChange::MoreRows:
            ShowRows(static_cast<size_t>(ListView_GetItemCount(Item(IDC_RECORD_LIST))));
            break;
        case ui::RecordPageChange::Counts:
            SetDlgItemTextW(window_, IDC_RECORD_FOOTER, Wide(page_->FooterText()).c_str());
            SetDlgItemTextW(window_, IDC_RECORD_YIELD_NOTE, Wide(page_->YieldNote()).c_str());
            DrawChartsIfShown();
            break;
        case ui::RecordPageChange::ReadFailed:
            SetDlgItemTextW(window_, IDC_RECORD_FOOTER, Wide(page_->ReadError()).c_str());
            Say(Wide(page_->ReadError()));
            break;
        case ui::RecordPageChange::FileBusy:
            EnableWindow(Item(IDC_RECORD_EXPORT), !page_->FileBusy());
            EnableWindow(Item(IDC_RECORD_REPORT), !page_->FileBusy());
            break;
    }
    EnableWindow(Item(IDC_RECORD_MORE), page_->CanFetchMore());
}

// The rows from `from` on, each cell as the page writes it.
void CRecordDlg::ShowRows(size_t from) {
    HWND list = Item(IDC_RECORD_LIST);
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

void CRecordDlg::OnExport() {
    const std::optional<std::filesystem::path> path =
        chooseFile_(window_, {L"导出 CSV", Wide(ui::kCsvFileName),
                              std::wstring(L"CSV 文件 (*.csv)\0*.csv\0"sv), L"csv"});
    if (!path) return;
    const int chosen =
        static_cast<int>(SendMessageW(Item(IDC_RECORD_EXPORT_FORM), CB_GETCURSEL, 0, 0));
    const ui::CsvForm form = ui::kCsvFormItems[chosen == 1 ? 1 : 0].form;
    page_->Export(*path, form, [this](const ui::FileResult& result) {
        Say(Wide(result.message), result.ok ? MB_ICONINFORMATION : MB_ICONWARNING);
    });
}

// Written off the window thread, then shown by the shell.
void CRecordDlg::OnReport() {
    const std::optional<std::filesystem::path> path =
        chooseFile_(window_, {L"生成报表", Wide(ui::kReportFileName),
                              std::wstring(L"网页 (*.html)\0*.html\0"sv), L"html"});
    if (!path) return;
    page_->WriteReport(*path, [this](const ui::FileResult& result) {
        if (!result.ok)
            Say(Wide(result.message), MB_ICONWARNING);
        else if (!openReport_(result.path))
            Say(Wide(ui::ReportNotOpenedText(result.path)), MB_ICONWARNING);
    });
}

}  // namespace pellrun::win32
