#include "win32/factory_dlg.h"

#include <algorithm>

#include "core/download/folder_listing.h"
#include "core/link/serial_port.h"
#include "core/settings/factory_ports.h"
#include "ui/socket_labels.h"
#include "win32/resource_ids.h"
#include "win32/scanner_field.h"
#include "win32/text.h"

namespace pellrun::win32 {

namespace {

// A row's controls: ids from kFirstRowId, kRowIds apart; positions in dialog units.
constexpr int kFirstRowId = 2000;
constexpr int kRowIds = 10;
enum Column { kPort, kLabel, kSerial, kState, kBar, kCounts, kIdentify, kRemove, kColumnCount };
struct Placed {
    int x, width, height, down;  // `down`: below the row's top, so texts line up with the fields
};
constexpr Placed kColumns[kColumnCount] = {{6, 56, 80, 0},   {64, 40, 12, 0},  {106, 50, 12, 0},
                                           {158, 96, 10, 2}, {256, 30, 10, 2}, {288, 60, 10, 2},
                                           {350, 24, 13, 0}, {376, 24, 13, 0}};
constexpr int kFirstRowTop = 8;
constexpr int kRowHeight = 18;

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

std::string Trimmed(const std::string& text) {
    const size_t begin = text.find_first_not_of(" \t");
    if (begin == std::string::npos) return {};
    return text.substr(begin, text.find_last_not_of(" \t") - begin + 1);
}

// The owner's modal loop serves only its own dialog's keys: an open 多路下载 gets its own here.
HHOOK keysHook = nullptr;
HWND keysDialog = nullptr;

LRESULT CALLBACK DialogKeys(int code, WPARAM wParam, LPARAM lParam) {
    auto* message = reinterpret_cast<MSG*>(lParam);
    if (code >= 0 && wParam == PM_REMOVE && keysDialog != nullptr &&
        message->message >= WM_KEYFIRST && message->message <= WM_KEYLAST &&
        (message->hwnd == keysDialog || IsChild(keysDialog, message->hwnd)) &&
        IsDialogMessageW(keysDialog, message))
        message->message = WM_NULL;  // served
    return CallNextHookEx(keysHook, code, wParam, lParam);
}

// Waits for one message and dispatches it; false once the loop is to end.
bool ServeOne() {
    MSG message;
    if (GetMessageW(&message, nullptr, 0, 0) <= 0) return false;
    TranslateMessage(&message);
    DispatchMessageW(&message);
    return true;
}

}  // namespace

CFactoryDlg::CFactoryDlg(Context context)
    : CDialogBase(IDD_FACTORY), context_(std::move(context)), run_(context_.post, kMostRows) {
    run_.Model().Observe([this](int row) { ShowRow(row); });
    run_.Model().OnModuleDone([this] {
        if (context_.moduleDone) context_.moduleDone();
    });
    run_.TakeSerialsFrom(context_.bench);
    run_.Observe([this] {
        EnableControls();
        ShowSerials();
    });
    OnCommandId(IDC_FACTORY_ADD, [this] { AddRow({}); });
    OnCommandId(IDC_FACTORY_START, [this] { OnStartAll(); });
    OnCommandId(IDC_FACTORY_STOP, [this] { run_.StopAll(); });
}

CFactoryDlg::~CFactoryDlg() {
    run_.StopAndWait(ServeOne);
    Unhook();
}

HWND CFactoryDlg::Open(HWND owner) {
    if (Create(owner) == nullptr) return nullptr;
    Unhook();
    keysDialog = window_;
    keysHook = SetWindowsHookExW(WH_GETMESSAGE, DialogKeys, nullptr, GetCurrentThreadId());
    ShowWindow(window_, SW_SHOW);
    return window_;
}

void CFactoryDlg::Unhook() {
    if (keysDialog == nullptr || keysDialog != window_) return;
    if (keysHook != nullptr) UnhookWindowsHookEx(keysHook);
    keysHook = nullptr;
    keysDialog = nullptr;
}

bool CFactoryDlg::OnInitDialog() {
    font_ = reinterpret_cast<HFONT>(SendMessageW(window_, WM_GETFONT, 0, 0));
    std::vector<std::string> remembered;
    if (!context_.settingsPath.empty()) remembered = LoadFactoryPorts(context_.settingsPath);
    for (const std::string& port : remembered)
        AddRow(port);
    if (rows_.empty()) AddRow({});
    EnableControls();
    return true;
}

bool CFactoryDlg::OnCommand(int id, int code) {
    if (id == IDOK) {
        // Enter ends the edit of a 工位名 and presses no button.
        for (int row = 0; row < RowCount(); ++row)
            if (GetFocus() == rows_[static_cast<size_t>(row)].label) OnLabelEdited(row);
        return true;
    }
    if (id < kFirstRowId || id >= kFirstRowId + RowCount() * kRowIds) return false;
    const int row = (id - kFirstRowId) / kRowIds;
    switch ((id - kFirstRowId) % kRowIds) {
        case kRemove:
            RemoveRow(row);
            return true;
        case kIdentify:
            OnIdentify(row);
            return true;
        case kLabel:
            if (code == EN_KILLFOCUS) OnLabelEdited(row);
            return true;
        case kPort:
            if (code == CBN_SELCHANGE) {
                // The field takes the chosen port before its label is looked up.
                HWND port = rows_[static_cast<size_t>(row)].port;
                const LRESULT chosen = SendMessageW(port, CB_GETCURSEL, 0, 0);
                std::wstring text(
                    static_cast<size_t>(SendMessageW(port, CB_GETLBTEXTLEN, chosen, 0)) + 1, L'\0');
                SendMessageW(port, CB_GETLBTEXT, chosen, reinterpret_cast<LPARAM>(text.data()));
                SetWindowTextW(port, text.c_str());
            }
            if (code == CBN_SELCHANGE || code == CBN_EDITCHANGE) ShowLabels();
            return true;
        default:
            return false;
    }
}

INT_PTR CFactoryDlg::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCDESTROY) Unhook();
    if (message != WM_CTLCOLORSTATIC) return FALSE;
    // A done row's state is green and a failed one's red until its module is exchanged.
    for (int row = 0; row < RowCount(); ++row) {
        if (reinterpret_cast<HWND>(lParam) != rows_[static_cast<size_t>(row)].state) continue;
        HDC dc = reinterpret_cast<HDC>(wParam);
        SetTextColor(dc, ToneColour(run_.Model().Socket(row).tone));
        SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
        return reinterpret_cast<INT_PTR>(GetSysColorBrush(COLOR_BTNFACE));
    }
    return FALSE;
}

int CFactoryDlg::Scaled(int units, bool vertical) const {
    RECT r{0, 0, units, units};
    MapDialogRect(window_, &r);
    return vertical ? r.bottom : r.right;
}

void CFactoryDlg::AddRow(const std::string& port) {
    if (!run_.AddSocket()) return;
    const auto make = [&](DWORD exStyle, const wchar_t* kind, DWORD style, const wchar_t* text) {
        HWND control = CreateWindowExW(exStyle, kind, text, WS_CHILD | WS_VISIBLE | style, 0, 0, 0,
                                       0, window_, nullptr, GetModuleHandleW(nullptr), nullptr);
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
        return control;
    };
    RowControls row;
    row.port = make(0, L"COMBOBOX", CBS_DROPDOWN | CBS_AUTOHSCROLL | WS_VSCROLL | WS_TABSTOP, L"");
    for (const std::string& candidate : CandidatePorts())
        SendMessageW(row.port, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wide(candidate).c_str()));
    if (!port.empty())
        SetWindowTextW(row.port, Wide(port).c_str());
    else if (SendMessageW(row.port, CB_GETCOUNT, 0, 0) > 0)
        SendMessageW(row.port, CB_SETCURSEL, 0, 0);
    row.label = make(WS_EX_CLIENTEDGE, L"EDIT", ES_AUTOHSCROLL | WS_TABSTOP, L"");
    row.serial = make(WS_EX_CLIENTEDGE, L"EDIT", ES_AUTOHSCROLL | WS_TABSTOP, L"");
    SendMessageW(row.serial, EM_SETCUEBANNER, TRUE, reinterpret_cast<LPARAM>(L"序列号"));
    TakeScansFrom(row.serial, [this, field = row.serial] { OnSerialEntered(field); });
    if (!run_.HoldsSerials()) ShowWindow(row.serial, SW_HIDE);
    row.state = make(0, L"STATIC", SS_LEFTNOWORDWRAP | SS_ENDELLIPSIS, L"");
    row.bar = make(0, PROGRESS_CLASSW, 0, L"");
    row.counts = make(0, L"STATIC", SS_LEFT, L"");
    row.identify = make(0, L"BUTTON", BS_PUSHBUTTON | WS_TABSTOP, L"识别");
    row.remove = make(0, L"BUTTON", BS_PUSHBUTTON | WS_TABSTOP, L"删除");
    rows_.push_back(row);
    PlaceRows();
    ShowRow(RowCount() - 1);
    ShowLabels();
    EnableControls();
}

void CFactoryDlg::RemoveRow(int index) {
    if (!run_.RemoveSocket(index)) return;
    const RowControls& row = rows_[static_cast<size_t>(index)];
    for (HWND control : {row.port, row.label, row.serial, row.state, row.bar, row.counts,
                         row.identify, row.remove})
        DestroyWindow(control);
    rows_.erase(rows_.begin() + index);
    PlaceRows();
    RememberPorts();
    EnableControls();
}

// Row i at its line; its ids follow its place, so 识别 and 删除 name the row they are on.
void CFactoryDlg::PlaceRows() {
    for (int i = 0; i < RowCount(); ++i) {
        const RowControls& row = rows_[static_cast<size_t>(i)];
        const HWND controls[kColumnCount] = {row.port, row.label,  row.serial,   row.state,
                                             row.bar,  row.counts, row.identify, row.remove};
        const int top = kFirstRowTop + i * kRowHeight;
        for (int column = 0; column < kColumnCount; ++column) {
            const Placed& place = kColumns[column];
            MoveWindow(controls[column], Scaled(place.x, false), Scaled(top + place.down, true),
                       Scaled(place.width, false), Scaled(place.height, true), TRUE);
            SetWindowLongPtrW(controls[column], GWLP_ID, kFirstRowId + i * kRowIds + column);
        }
    }
}

void CFactoryDlg::ShowRow(int index) {
    if (index < 0 || index >= RowCount() || index >= run_.SocketCount()) return;
    const RowControls& row = rows_[static_cast<size_t>(index)];
    const ui::FactorySocketView& view = run_.Model().Socket(index);
    SetWindowTextW(row.state, Wide(view.state).c_str());
    const auto clamp = [](std::uint64_t value) {
        return static_cast<LPARAM>(std::min<std::uint64_t>(value, INT32_MAX));
    };
    SendMessageW(row.bar, PBM_SETRANGE32, 0, clamp(view.barTotal));
    SendMessageW(row.bar, PBM_SETPOS, static_cast<WPARAM>(clamp(view.barValue)), 0);
    SetWindowTextW(row.counts, Wide(view.CountsText()).c_str());
    InvalidateRect(row.state, nullptr, TRUE);
}

// Each row shows the label of the port it names now.
void CFactoryDlg::ShowLabels() {
    const std::vector<std::string> names = PortNames();
    for (size_t i = 0; i < rows_.size(); ++i)
        SetWindowTextW(rows_[i].label,
                       Wide(ui::SocketLabel(context_.settingsPath, names[i])).c_str());
}

// The typed name becomes the label of the row's port; a refused one leaves the kept one.
void CFactoryDlg::OnLabelEdited(int index) {
    const RowControls& row = rows_[static_cast<size_t>(index)];
    const ui::SocketLabelChange change =
        ui::EditSocketLabel(context_.settingsPath, PortNames()[static_cast<size_t>(index)],
                            Utf8(WindowTextOf(row.label)));
    if (!change.refusal.empty()) run_.Model().SetState(index, change.refusal);
    if (change.portField) SetWindowTextW(row.port, Wide(*change.portField).c_str());
    if (change.changed) RememberPorts();
    ShowLabels();
}

// Enter in a serial field is the scanner's end, not the dialog's default button.
void CFactoryDlg::OnSerialEntered(HWND field) {
    for (int row = 0; row < RowCount(); ++row)
        if (rows_[static_cast<size_t>(row)].serial == field)
            run_.ScanSerial(row, Utf8(WindowTextOf(field)));
    ShowSerials();
}

void CFactoryDlg::ShowSerials() {
    if (!run_.HoldsSerials()) return;
    for (int row = 0; row < RowCount(); ++row)
        SetWindowTextW(rows_[static_cast<size_t>(row)].serial,
                       Wide(run_.PendingSerial(row)).c_str());
}

void CFactoryDlg::EnableControls() {
    if (window_ == nullptr) return;
    const ui::FactoryControls controls = run_.Controls(!context_.settingsPath.empty());
    for (size_t i = 0; i < rows_.size(); ++i) {
        const ui::FactorySocketControls& enabled = controls.sockets[i];
        EnableWindow(rows_[i].port, enabled.port);
        EnableWindow(rows_[i].label, enabled.label);
        EnableWindow(rows_[i].identify, enabled.identify);
        EnableWindow(rows_[i].remove, enabled.remove);
    }
    EnableWindow(Item(IDC_FACTORY_ADD), controls.add);
    EnableWindow(Item(IDC_FACTORY_START), controls.start);
    EnableWindow(Item(IDC_FACTORY_STOP), controls.stop);
}

std::vector<std::string> CFactoryDlg::PortNames() const {
    std::vector<std::string> names;
    for (const RowControls& row : rows_)
        names.push_back(Utf8(WindowTextOf(row.port)));
    return names;
}

std::string CFactoryDlg::RowPortPath(int index) const {
    return ui::SocketPortPath(context_.settingsPath, PortNames().at(static_cast<size_t>(index)));
}

void CFactoryDlg::RememberPorts() const {
    if (context_.settingsPath.empty()) return;
    std::vector<std::string> names;
    for (const std::string& name : PortNames())
        names.push_back(Trimmed(name));
    static_cast<void>(SaveFactoryPorts(context_.settingsPath, names));
}

// The folder is checked once for every port, before any port is opened: a folder the modules
// cannot take is refused, and files that cannot be written are asked about once.
void CFactoryDlg::OnStartAll() {
    if (Running() || run_.AnyIdentifying()) return;
    // A row is named by its 工位名, else by its port field.
    std::vector<std::string> paths, names;
    for (int i = 0; i < RowCount(); ++i) {
        paths.push_back(RowPortPath(i));
        const std::string label = Trimmed(Utf8(WindowTextOf(rows_[static_cast<size_t>(i)].label)));
        names.push_back(label.empty() ? Trimmed(PortNames()[static_cast<size_t>(i)]) : label);
    }
    if (const std::optional<std::string> refusal = ui::FactoryStartRefusal(
            context_.mainDownloadRuns && context_.mainDownloadRuns(), paths, names)) {
        Say(Wide(*refusal), MB_OK | MB_ICONWARNING);
        return;
    }
    // An open job gives the folder (checked against it again), the settings, the verification
    // and each module's ID; a job whose folder changed runs nothing.
    std::string jobRefusal;
    const std::optional<FactoryJob> fromJob =
        context_.job ? context_.job(paths, jobRefusal) : std::nullopt;
    if (!jobRefusal.empty()) {
        Say(Wide(jobRefusal), MB_OK | MB_ICONWARNING);
        return;
    }
    std::vector<ListedFile> files;
    if (fromJob)
        files = fromJob->download.files;
    else if (!context_.folder.empty())
        files = ScanFolder(context_.folder);
    const DownloadPreflight preflight = PreflightDownload(files, false);
    if (preflight.refusal == PlanRefusal::HasRefusedRows) {
        if (Say(Wide(preflight.text), MB_OKCANCEL | MB_ICONWARNING) != IDOK) return;
    } else if (preflight.refusal != PlanRefusal::None) {
        Say(Wide(preflight.text), MB_OK | MB_ICONWARNING);
        return;
    }
    RememberPorts();
    ui::FactoryRunJob job;
    job.download = ui::FactoryDownloadJob(fromJob ? fromJob->download.folder : context_.folder,
                                          std::move(files),
                                          fromJob ? fromJob->download.verify : context_.verify,
                                          preflight.refusal == PlanRefusal::HasRefusedRows,
                                          fromJob ? fromJob->download.content : RunContent{});
    if (fromJob) {
        job.download.configFrame = fromJob->download.configFrame;
        job.deviceIds = fromJob->deviceIds;
    }
    run_.Start(paths, job, context_.record);
}

void CFactoryDlg::OnIdentify(int index) {
    run_.Identify(index, RowPortPath(index));
}

void CFactoryDlg::OnCancel() {
    run_.StopAndWait(ServeOne);
    End(0);
}

}  // namespace pellrun::win32
