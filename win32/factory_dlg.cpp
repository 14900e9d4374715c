#include "win32/factory_dlg.h"

#include <algorithm>

#include "core/download/folder_listing.h"
#include "core/download/run_content.h"
#include "core/link/connection.h"
#include "core/link/serial_port.h"
#include "core/settings/factory_ports.h"
#include "core/settings/port_labels.h"
#include "win32/message_box.h"
#include "win32/resource_ids.h"
#include "win32/text.h"

namespace pellrun::win32 {

namespace {

// A row's controls: ids from kFirstRowId, kRowIds apart; positions in dialog units.
constexpr int kFirstRowId = 2000;
constexpr int kRowIds = 10;
enum Column { kPort, kState, kBar, kCounts, kRemove };
struct Placed {
    int x, width, height;
};
constexpr Placed kColumns[] = {
    {8, 72, 80}, {84, 130, 10}, {218, 70, 10}, {292, 70, 10}, {366, 30, 13}};
constexpr int kFirstRowTop = 8;
constexpr int kRowHeight = 18;

std::wstring ControlText(HWND control) {
    std::wstring text(static_cast<size_t>(GetWindowTextLengthW(control)) + 1, L'\0');
    text.resize(
        static_cast<size_t>(GetWindowTextW(control, text.data(), static_cast<int>(text.size()))));
    return text;
}

std::string Trimmed(const std::string& text) {
    const size_t begin = text.find_first_not_of(" \t");
    if (begin == std::string::npos) return {};
    return text.substr(begin, text.find_last_not_of(" \t") - begin + 1);
}

COLORREF ToneColour(ui::SocketTone tone) {
    switch (tone) {
        case ui::SocketTone::Done:
            return RGB(0x1e, 0x8c, 0x2d);
        case ui::SocketTone::Failed:
            return RGB(0xc0, 0, 0);
        case ui::SocketTone::Working:
            break;
    }
    return GetSysColor(COLOR_WINDOWTEXT);
}

}  // namespace

CFactoryDlg::CFactoryDlg(Context context)
    : context_(std::move(context)), listener_(context_.post, model_) {
    model_.Observe([this](int row) { ShowRow(row); });
    model_.OnModuleDone([this] {
        if (context_.moduleDone) context_.moduleDone();
    });
    model_.OnFinished([this](int) { StationFinished(); });
}

CFactoryDlg::~CFactoryDlg() {
    StopAndWait();
    if (window_ != nullptr && IsWindow(window_)) DestroyWindow(window_);
}

void CFactoryDlg::RunModal(HWND owner) {
    modal_ = true;
    DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_FACTORY), owner, Procedure,
                    reinterpret_cast<LPARAM>(this));
}

HWND CFactoryDlg::Create(HWND owner) {
    modal_ = false;
    CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_FACTORY), owner, Procedure,
                       reinterpret_cast<LPARAM>(this));
    return window_;
}

INT_PTR CALLBACK CFactoryDlg::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        auto* self = reinterpret_cast<CFactoryDlg*>(lParam);
        SetWindowLongPtrW(window, DWLP_USER, lParam);
        self->window_ = window;
        self->OnInitDialog();
        return TRUE;
    }
    auto* self = reinterpret_cast<CFactoryDlg*>(GetWindowLongPtrW(window, DWLP_USER));
    return self != nullptr ? self->Handle(message, wParam, lParam) : FALSE;
}

INT_PTR CFactoryDlg::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_COMMAND: {
            const int id = LOWORD(wParam);
            if (id >= kFirstRowId && (id - kFirstRowId) % kRowIds == kRemove) {
                RemoveRow((id - kFirstRowId) / kRowIds);
                return TRUE;
            }
            switch (id) {
                case IDC_FACTORY_ADD:
                    AddRow({});
                    return TRUE;
                case IDC_FACTORY_START:
                    OnStartAll();
                    return TRUE;
                case IDC_FACTORY_STOP:
                    OnStopAll();
                    return TRUE;
                case IDCANCEL:
                    OnClose();
                    return TRUE;
                default:
                    return FALSE;
            }
        }
        case WM_CLOSE:
            OnClose();
            return TRUE;
        case WM_CTLCOLORSTATIC: {
            // A done row's state is green and a failed one's red until its module is exchanged.
            for (int row = 0; row < RowCount(); ++row) {
                if (reinterpret_cast<HWND>(lParam) != rows_[static_cast<size_t>(row)].state)
                    continue;
                HDC dc = reinterpret_cast<HDC>(wParam);
                SetTextColor(dc, ToneColour(model_.Socket(row).tone));
                SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
                return reinterpret_cast<INT_PTR>(GetSysColorBrush(COLOR_BTNFACE));
            }
            return FALSE;
        }
        case WM_NCDESTROY:
            window_ = nullptr;
            return FALSE;
        default:
            return FALSE;
    }
}

void CFactoryDlg::OnInitDialog() {
    font_ = reinterpret_cast<HFONT>(SendMessageW(window_, WM_GETFONT, 0, 0));
    std::vector<std::string> remembered;
    if (!context_.settingsPath.empty()) remembered = LoadFactoryPorts(context_.settingsPath);
    for (const std::string& port : remembered)
        if (RowCount() < kMostRows) AddRow(port);
    if (rows_.empty()) AddRow({});
    EnableControls();
}

int CFactoryDlg::Scaled(int units, bool vertical) const {
    RECT r{0, 0, units, units};
    MapDialogRect(window_, &r);
    return vertical ? r.bottom : r.right;
}

void CFactoryDlg::AddRow(const std::string& port) {
    if (Running() || RowCount() >= kMostRows) return;
    const auto make = [&](const wchar_t* kind, DWORD style, const wchar_t* text) {
        HWND control = CreateWindowExW(0, kind, text, WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0,
                                       window_, nullptr, GetModuleHandleW(nullptr), nullptr);
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
        return control;
    };
    RowControls row;
    row.port = make(L"COMBOBOX", CBS_DROPDOWN | CBS_AUTOHSCROLL | WS_VSCROLL | WS_TABSTOP, L"");
    for (const std::string& candidate : CandidatePorts())
        SendMessageW(row.port, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wide(candidate).c_str()));
    if (!port.empty())
        SetWindowTextW(row.port, Wide(port).c_str());
    else if (SendMessageW(row.port, CB_GETCOUNT, 0, 0) > 0)
        SendMessageW(row.port, CB_SETCURSEL, 0, 0);
    row.state = make(L"STATIC", SS_LEFTNOWORDWRAP | SS_ENDELLIPSIS, L"");
    row.bar = make(PROGRESS_CLASSW, 0, L"");
    row.counts = make(L"STATIC", SS_LEFT, L"");
    row.remove = make(L"BUTTON", BS_PUSHBUTTON | WS_TABSTOP, L"删除");
    rows_.push_back(row);
    model_.AddSocket();
    PlaceRows();
    ShowRow(RowCount() - 1);
    EnableControls();
}

void CFactoryDlg::RemoveRow(int index) {
    if (Running() || index < 0 || index >= RowCount()) return;
    const RowControls& row = rows_[static_cast<size_t>(index)];
    for (HWND control : {row.port, row.state, row.bar, row.counts, row.remove})
        DestroyWindow(control);
    rows_.erase(rows_.begin() + index);
    model_.RemoveSocket(index);
    PlaceRows();
    if (!context_.settingsPath.empty())
        static_cast<void>(SaveFactoryPorts(context_.settingsPath, PortNames()));
    EnableControls();
}

// Row i at its line; its ids follow its place, so 删除 names the row it is on.
void CFactoryDlg::PlaceRows() {
    for (int i = 0; i < RowCount(); ++i) {
        const RowControls& row = rows_[static_cast<size_t>(i)];
        const HWND controls[] = {row.port, row.state, row.bar, row.counts, row.remove};
        const int top = kFirstRowTop + i * kRowHeight;
        for (int column = 0; column <= kRemove; ++column) {
            const Placed& place = kColumns[column];
            const int y = column == kPort || column == kRemove ? top : top + 2;
            MoveWindow(controls[column], Scaled(place.x, false), Scaled(y, true),
                       Scaled(place.width, false), Scaled(place.height, true), TRUE);
            SetWindowLongPtrW(controls[column], GWLP_ID, kFirstRowId + i * kRowIds + column);
        }
    }
}

void CFactoryDlg::ShowRow(int index) {
    if (index < 0 || index >= RowCount() || index >= model_.SocketCount()) return;
    const RowControls& row = rows_[static_cast<size_t>(index)];
    const ui::FactorySocketView& view = model_.Socket(index);
    SetWindowTextW(row.state, Wide(view.state).c_str());
    const auto clamp = [](std::uint64_t value) {
        return static_cast<LPARAM>(std::min<std::uint64_t>(value, INT32_MAX));
    };
    SendMessageW(row.bar, PBM_SETRANGE32, 0, clamp(view.barTotal));
    SendMessageW(row.bar, PBM_SETPOS, static_cast<WPARAM>(clamp(view.barValue)), 0);
    SetWindowTextW(row.counts, Wide(view.CountsText()).c_str());
    InvalidateRect(row.state, nullptr, TRUE);
}

void CFactoryDlg::EnableControls() {
    const ui::FactoryControls controls = ui::FactoryControlsFor(
        Running(), !context_.settingsPath.empty(), std::vector<bool>(rows_.size(), false));
    for (int i = 0; i < RowCount(); ++i) {
        const ui::FactorySocketControls& enabled = controls.sockets[static_cast<size_t>(i)];
        EnableWindow(rows_[static_cast<size_t>(i)].port, enabled.port);
        EnableWindow(rows_[static_cast<size_t>(i)].remove, enabled.remove);
    }
    EnableWindow(GetDlgItem(window_, IDC_FACTORY_ADD), controls.add && RowCount() < kMostRows);
    EnableWindow(GetDlgItem(window_, IDC_FACTORY_START), controls.start);
    EnableWindow(GetDlgItem(window_, IDC_FACTORY_STOP), controls.stop);
}

std::vector<std::string> CFactoryDlg::PortNames() const {
    std::vector<std::string> names;
    for (const RowControls& row : rows_)
        names.push_back(Trimmed(Utf8(ControlText(row.port))));
    return names;
}

std::string CFactoryDlg::RowPortPath(int index) const {
    const std::string text = PortNames().at(static_cast<size_t>(index));
    if (text.empty()) return {};
    return PortPath(ResolvePortName(LoadPortLabels(context_.settingsPath), text));
}

// The folder is checked once for every port, before any port is opened: a folder the modules
// cannot take is refused, and files that cannot be written are asked about once.
void CFactoryDlg::OnStartAll() {
    if (Running()) return;
    std::vector<std::string> paths;
    for (int i = 0; i < RowCount(); ++i)
        paths.push_back(RowPortPath(i));
    const std::vector<std::string> names = PortNames();
    if (const std::optional<std::string> refusal = ui::FactoryStartRefusal(
            context_.mainDownloadRuns && context_.mainDownloadRuns(), paths, names)) {
        ShowMessage(window_, Wide(*refusal));
        return;
    }
    // An open job gives the folder (checked against it again), the settings, the verification
    // and each module's ID; a job whose folder changed runs nothing.
    std::string jobRefusal;
    const std::optional<FactoryJob> fromJob =
        context_.job ? context_.job(paths, jobRefusal) : std::nullopt;
    if (!jobRefusal.empty()) {
        ShowMessage(window_, Wide(jobRefusal));
        return;
    }
    std::vector<ListedFile> files;
    if (fromJob)
        files = fromJob->download.files;
    else if (!context_.folder.empty())
        files = ScanFolder(context_.folder);
    const DownloadPreflight preflight = PreflightDownload(files, false);
    if (preflight.refusal == PlanRefusal::HasRefusedRows) {
        if (ShowMessage(window_, Wide(preflight.text), MB_OKCANCEL | MB_ICONWARNING) != IDOK)
            return;
    } else if (preflight.refusal != PlanRefusal::None) {
        ShowMessage(window_, Wide(preflight.text));
        return;
    }
    if (!context_.settingsPath.empty())
        static_cast<void>(SaveFactoryPorts(context_.settingsPath, names));

    model_.Begin(files);
    DownloadJob job = fromJob ? fromJob->download : DownloadJob{};
    job.baud = kFullSpeedBaud;
    if (!fromJob) {
        job.folder = context_.folder;
        job.files = files;
        job.content = ReadRunContent(files);  // one copy for every port
        job.verify = context_.verify;
    }
    job.skipRefused = preflight.refusal == PlanRefusal::HasRefusedRows;
    recorded_ = context_.record ? context_.record(listener_, job, paths) : nullptr;
    StationObserver& observer = recorded_ ? *recorded_ : static_cast<StationObserver&>(listener_);
    StationOptions options;
    options.exchange = ExchangePolicy::HandsFree;
    if (fromJob) options.deviceIds = fromJob->deviceIds;
    for (size_t i = 0; i < paths.size(); ++i) {
        job.portPath = paths[i];
        stations_.push_back(std::make_unique<Station>(observer, static_cast<int>(i)));
        stations_.back()->Start(job, options, false);
    }
    EnableControls();
}

// Never blocks: the rows stop on their own threads and the run ends with the last of them.
void CFactoryDlg::OnStopAll() {
    for (const auto& station : stations_)
        station->RequestStop();
}

void CFactoryDlg::StationFinished() {
    if (++finishedStations_ < static_cast<int>(stations_.size())) return;
    for (const auto& station : stations_)
        station->Wait();  // each has told its last event: this returns at once
    stations_.clear();
    finishedStations_ = 0;
    EnableControls();
}

// Every station stopped and waited for; what they still post is served meanwhile.
void CFactoryDlg::StopAndWait() {
    OnStopAll();
    while (Running()) {
        MSG message;
        if (GetMessageW(&message, nullptr, 0, 0) <= 0) break;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    stations_.clear();  // each joins its worker
}

void CFactoryDlg::OnClose() {
    StopAndWait();
    ended_ = true;
    if (modal_)
        EndDialog(window_, 0);
    else
        DestroyWindow(window_);
}

}  // namespace pellrun::win32
