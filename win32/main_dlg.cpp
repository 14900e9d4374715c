#include "win32/main_dlg.h"

#include <algorithm>

#include <commdlg.h>

#include "core/download/run_content.h"
#include "core/settings/remembered_choices.h"
#include "win32/connect_dlg.h"
#include "win32/dialog_base.h"
#include "win32/download_dlgs.h"
#include "win32/factory_dlg.h"
#include "win32/help_dlg.h"
#include "win32/module_contents_dlg.h"
#ifdef PELLRUN_HAS_RECORD_PAGE
#include "core/record/production_record.h"
#include "core/record/record_settings.h"
#include "win32/record_dlg.h"
#endif
#include "ui/operator_texts.h"
#include "win32/message_box.h"
#include "win32/play_test_dlg.h"
#include "win32/resource_ids.h"
#include "win32/settings_dlg.h"
#include "win32/text.h"

namespace pellrun::win32 {

namespace {

HINSTANCE Module() {
    return GetModuleHandleW(nullptr);
}

// Serves the messages queued for this thread.
void DispatchPending() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

std::wstring LoadText(UINT id) {
    const wchar_t* text = nullptr;
    const int length = LoadStringW(Module(), id, reinterpret_cast<wchar_t*>(&text), 0);
    return length > 0 ? std::wstring(text, static_cast<size_t>(length)) : std::wstring();
}

void RunTemplateDialog(HWND owner, int id) {
    CTemplateDlg(id).RunModal(owner);
}

// An event of the module controller, posted to the window thread: lParam owns a
// std::function<void()>.
constexpr UINT kControllerEvent = WM_APP + 1;

// The toolbar buttons that follow the connection.
constexpr int kConnectionButtons[] = {ID_DOWNLOAD, ID_DOWNLOAD_STOP, ID_PLAY_TEST, ID_DEVICE_SET};

// The dialog framework's standard toolbar id.
constexpr UINT_PTR kToolbarId = 0xE800;

constexpr int kCapacityLineHeight = 20;
// The rows that cannot be downloaded: refused for their format, or not readable.
constexpr COLORREF kRefusedColour = RGB(200, 0, 0);
constexpr COLORREF kUnreadableColour = RGB(112, 112, 112);
constexpr COLORREF kFailedColour = RGB(255, 0, 0);  // a recording the module failed on

struct ToolbarButton {
    const wchar_t* text;
    bool enabled;
};
// The bench's row takes this much of the list's height, under the list (pixels at 96 dpi).
constexpr int kBenchRowHeight = 30;

constexpr ToolbarButton kButtons[] = {{L"设备连接", true},  {L"打开文件", true},
                                      {L"录音下载", false}, {L"下载停止", false},
                                      {L"放音测试", false}, {L"设置", false}};

}  // namespace

std::optional<std::filesystem::path> ChooseTraceFile(HWND owner,
                                                     const std::filesystem::path& suggested) {
    wchar_t path[MAX_PATH] = {};
    const std::wstring first = suggested.wstring();
    first.copy(path, MAX_PATH - 1);
    OPENFILENAMEW box{};
    box.lStructSize = sizeof box;
    box.hwndOwner = owner;
    box.lpstrFilter = L"文本文件 (*.txt)\0*.txt\0所有文件 (*.*)\0*.*\0";
    box.lpstrFile = path;
    box.nMaxFile = MAX_PATH;
    box.lpstrDefExt = L"txt";
    box.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR;
    if (!GetSaveFileNameW(&box)) return std::nullopt;
    return std::filesystem::path(path);
}

CMainDlg::CMainDlg(std::string settingsPath) : model_(settingsPath), settingsPath_(settingsPath) {
    const auto post = [this](std::function<void()> event) { PostEvent(std::move(event)); };
    front_ = std::make_unique<CDownloadFront>(*this, player_, post);
    station_ = std::make_unique<Station>(*front_);
    controller_ = std::make_unique<ui::ModuleController>(station_->Port(), post);
    exchanges_ =
        std::make_unique<CModuleExchanges>(*controller_, [this] { return model_.NoHandshake(); });
    bench_ = std::make_unique<CBenchEntryView>(settingsPath_, post, [this] { return Record(); });
    icon_ = static_cast<HICON>(
        LoadImageW(Module(), MAKEINTRESOURCEW(IDR_MAINFRAME), IMAGE_ICON, 0, 0, LR_DEFAULTSIZE));
    smallIcon_ = static_cast<HICON>(LoadImageW(Module(), MAKEINTRESOURCEW(IDR_MAINFRAME),
                                               IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                               GetSystemMetrics(SM_CYSMICON), 0));
}

CMainDlg::~CMainDlg() {
    factory_.reset();  // its stations record through this window
    // The worker may wait on the window for an answer: it is served until the worker has ended.
    front_->Shutdown();
    station_->StopDownloadThread(DispatchPending);
    controller_.reset();  // waits for what runs; nothing is posted afterwards
    if (window_ != nullptr && IsWindow(window_)) DestroyWindow(window_);
    if (images_ != nullptr) ImageList_Destroy(images_);
    if (greyImages_ != nullptr) ImageList_Destroy(greyImages_);
    if (icon_ != nullptr) DestroyIcon(icon_);
    if (smallIcon_ != nullptr) DestroyIcon(smallIcon_);
}

// An event from another thread, run on the window thread by the window's procedure.
void CMainDlg::PostEvent(std::function<void()> event) {
    HWND target = eventTarget_.load();
    if (target == nullptr) return;  // the window is gone
    auto* owned = new std::function<void()>(std::move(event));
    if (!PostMessageW(target, kControllerEvent, 0, reinterpret_cast<LPARAM>(owned))) delete owned;
}

bool CMainDlg::OnWindowThread() const {
    return GetCurrentThreadId() == windowThread_;
}

int CMainDlg::RunModal() {
    modal_ = true;
    return static_cast<int>(DialogBoxParamW(Module(), MAKEINTRESOURCEW(IDD_MAIN), nullptr,
                                            Procedure, reinterpret_cast<LPARAM>(this)));
}

HWND CMainDlg::Create() {
    modal_ = false;
    CreateDialogParamW(Module(), MAKEINTRESOURCEW(IDD_MAIN), nullptr, Procedure,
                       reinterpret_cast<LPARAM>(this));
    return window_;
}

int CMainDlg::Scaled(int pixels) const {
    HDC dc = GetDC(window_);
    const int dpi = GetDeviceCaps(dc, LOGPIXELSY);
    ReleaseDC(window_, dc);
    return MulDiv(pixels, dpi, 96);
}

INT_PTR CALLBACK CMainDlg::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        auto* self = reinterpret_cast<CMainDlg*>(lParam);
        SetWindowLongPtrW(window, DWLP_USER, lParam);
        self->window_ = window;
        self->windowThread_ = GetCurrentThreadId();
        self->eventTarget_.store(window);
        self->OnInitDialog();
        return TRUE;
    }
    auto* self = reinterpret_cast<CMainDlg*>(GetWindowLongPtrW(window, DWLP_USER));
    return self != nullptr ? self->Handle(message, wParam, lParam) : FALSE;
}

INT_PTR CMainDlg::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_SYSCOMMAND:
            if ((wParam & 0xFFF0) != IDM_ABOUTBOX) return FALSE;
            OnSysCommand(wParam, lParam);
            return TRUE;
        case WM_COMMAND:
            OnCommand(LOWORD(wParam));
            return TRUE;
        case WM_CLOSE:
            OnClose();
            return TRUE;
        case WM_MEASUREITEM: {
            auto* measure = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
            if (measure->CtlType != ODT_LISTVIEW) return FALSE;
            list_.MeasureItem(*measure);
            return TRUE;
        }
        case WM_DRAWITEM: {
            const auto* draw = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
            if (draw->CtlID != IDC_RECORDING_LIST) return FALSE;
            list_.DrawItem(*draw);
            return TRUE;
        }
        case WM_CTLCOLORSTATIC:
            return ColourStatic(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam));
        case WM_NOTIFY: {
            auto* tip = reinterpret_cast<NMLVGETINFOTIPW*>(lParam);
            if (tip->hdr.idFrom != IDC_RECORDING_LIST ||
                tip->hdr.code != static_cast<UINT>(LVN_GETINFOTIPW))
                return FALSE;
            ShowRowTip(*tip);
            return TRUE;
        }
        case WM_QUERYDRAGICON:
            return reinterpret_cast<INT_PTR>(icon_);
        case MM_MCINOTIFY:
            // The preview has played to its end: the worker goes on with the next recording.
            if (wParam == MCI_NOTIFY_SUCCESSFUL) station_->PreviewEnded();
            return TRUE;
        case kControllerEvent:
            RunEvent(lParam);
            return TRUE;
        case WM_NCDESTROY: {
            // Events still queued for this window would never run: free them.
            MSG queued;
            eventTarget_.store(nullptr);
            while (PeekMessageW(&queued, window_, kControllerEvent, kControllerEvent, PM_REMOVE))
                delete reinterpret_cast<std::function<void()>*>(queued.lParam);
            window_ = nullptr;
            return FALSE;
        }
        default:
            return FALSE;
    }
}

void CMainDlg::OnInitDialog() {
    list_.Attach(GetDlgItem(window_, IDC_RECORDING_LIST));
    const std::wstring about = LoadText(IDS_ABOUTBOX);
    if (HMENU system = GetSystemMenu(window_, FALSE); system != nullptr && !about.empty()) {
        AppendMenuW(system, MF_SEPARATOR, 0, nullptr);
        AppendMenuW(system, MF_STRING, IDM_ABOUTBOX, about.c_str());
    }
    SendMessageW(window_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon_));
    SendMessageW(window_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(smallIcon_));

    FitToScreen();
    MoveControl(IDC_COUNTER, 580, 530, 120, 20, Shift::Right | Shift::Down);
    model_.Observe([this](ui::Change change) { OnModelChange(change); });
    model_.SetActivityProbe([this] {
        ui::Activity activity;
        activity.downloading = station_->WorkerExists();
        activity.stopping = station_->State() == EngineState::Stopping;
        activity.factoryRuns = factory_ != nullptr && factory_->Running();
        return activity;
    });
    model_.LoadCounter();
    model_.SetVerifyMode(ParseVerifyMode(LoadRememberedChoices(settingsPath_).verification)
                             .value_or(VerifyMode::Full));
    MoveControl(IDC_RESET_COUNTER, 720, 525, 70, 26, Shift::Right | Shift::Down);
    SetWindowPos(window_, nullptr, 0, 0, Scaled(800) - squeeze_.cx, Scaled(600) - squeeze_.cy,
                 SWP_NOZORDER);
    // The list gives up a line of its height to the folder's capacity line, and a row under it
    // to the bench's entry.
    const int listHeight = 435 - kCapacityLineHeight - kBenchRowHeight;
    MoveControl(IDC_RECORDING_LIST, 5, 90, 785, listHeight, Shift::Narrower | Shift::Shorter);
    MoveControl(IDC_CAPACITY_LINE, 5, 90 + listHeight + 2, 785, kCapacityLineHeight - 2,
                Shift::Down | Shift::Narrower);
    bench_->Create(window_);
    PlaceBenchRow();
    PlacePathRow();
    MoveControl(IDC_STATUS, 5, 530, 300, 20, Shift::Down);
    SetDlgItemTextW(window_, IDC_STATUS, StatusLine().c_str());
    MoveControl(IDC_HANDSHAKE, 320, 530, 200, 20, Shift::Down);
    SetDlgItemTextW(window_, IDC_HANDSHAKE, L"");
    SetDlgItemTextW(window_, IDC_PATH, L"");
    SetMenu(window_, LoadMenuW(Module(), MAKEINTRESOURCEW(IDR_MAIN_MENU)));
    SetUpJobs();
    if (!openingJob_.empty()) PostEvent([this] { OpenJob(openingJob_); });

    if (openingCommand_ != 0) PostMessageW(window_, WM_COMMAND, openingCommand_, 0);
    CreateToolbar();
    if (toolbar_ == nullptr) return;  // the window still opens, without toolbar and columns
    SetUpList();
    AddColoursTip();
}

// The separator and the path row stay where template 102 puts them in 9-pt 宋体 (1.5 pixels a
// dialog unit at 96 dpi): between the toolbar and the list at y = 90, whichever font the
// template's units were measured in (another font's units would push the box into the list).
void CMainDlg::PlacePathRow() {
    const auto place = [&](HWND control, int x, int y, int width, int height) {
        const auto pixels = [&](int units) { return Scaled(units * 3 / 2); };
        MoveWindow(control, pixels(x), pixels(y), pixels(width), std::max(pixels(height), 1), TRUE);
    };
    HWND caption = nullptr;
    HWND separator = nullptr;
    for (HWND child = GetWindow(window_, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
        if (GetDlgCtrlID(child) != -1 && GetDlgCtrlID(child) != 0xFFFF) continue;
        if ((GetWindowLongW(child, GWL_STYLE) & SS_TYPEMASK) == SS_ETCHEDHORZ)
            separator = child;
        else
            caption = child;
    }
    if (separator != nullptr) place(separator, 7, 39, 437, 1);
    if (caption != nullptr) place(caption, 11, 46, 40, 9);
    place(GetDlgItem(window_, IDC_PATH), 53, 43, 391, 14);
}

// 800 x 600 at 96 dpi; at 150 % on a 1024 x 768 screen that would leave the bottom row and the
// right edge off screen, so the window gives up what the work area lacks: the list gets narrower
// and shorter and the bottom row moves up with it.
void CMainDlg::FitToScreen() {
    const RECT work = WorkAreaOf(window_);
    squeeze_.cx = std::max(0, Scaled(800) - static_cast<int>(work.right - work.left));
    squeeze_.cy = std::max(0, Scaled(600) - static_cast<int>(work.bottom - work.top));
}

void CMainDlg::MoveControl(int id, int x, int y, int width, int height, unsigned shift) {
    int left = Scaled(x), top = Scaled(y), right = Scaled(x + width), bottom = Scaled(y + height);
    if (shift & Shift::Right) left -= squeeze_.cx, right -= squeeze_.cx;
    if (shift & Shift::Down) top -= squeeze_.cy, bottom -= squeeze_.cy;
    if (shift & Shift::Narrower) right -= squeeze_.cx;
    if (shift & Shift::Shorter) bottom -= squeeze_.cy;
    MoveWindow(GetDlgItem(window_, id), left, top, right - left, bottom - top, TRUE);
}

void CMainDlg::CreateToolbar() {
    toolbar_ =
        CreateWindowExW(0, TOOLBARCLASSNAMEW, nullptr,
                        WS_CHILD | WS_VISIBLE | TBSTYLE_FLAT | CCS_TOP | CCS_NODIVIDER, 0, 0, 0, 0,
                        window_, reinterpret_cast<HMENU>(kToolbarId), Module(), nullptr);
    if (toolbar_ == nullptr) return;
    SendMessageW(toolbar_, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
    SendMessageW(toolbar_, TB_SETBUTTONWIDTH, 0, MAKELPARAM(Scaled(73), Scaled(73)));

    const auto strip = [](int bitmap, COLORREF key) {
        HIMAGELIST images = ImageList_Create(32, 32, ILC_COLOR16 | ILC_MASK, 10, 0);
        HBITMAP pictures = static_cast<HBITMAP>(LoadImageW(
            Module(), MAKEINTRESOURCEW(bitmap), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
        ImageList_AddMasked(images, pictures, key);
        DeleteObject(pictures);
        return images;
    };
    images_ = strip(IDB_TOOLBAR, RGB(0, 128, 128));
    greyImages_ = strip(IDB_TOOLBAR_GREY, RGB(64, 64, 64));
    SendMessageW(toolbar_, TB_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(images_));
    SendMessageW(toolbar_, TB_SETHOTIMAGELIST, 0, reinterpret_cast<LPARAM>(images_));
    SendMessageW(toolbar_, TB_SETDISABLEDIMAGELIST, 0, reinterpret_cast<LPARAM>(greyImages_));

    TBBUTTON buttons[6] = {};
    for (int i = 0; i < 6; ++i) {
        buttons[i].iBitmap = i;
        buttons[i].idCommand = kToolbarCommands[static_cast<size_t>(i)];
        buttons[i].fsState = kButtons[i].enabled ? TBSTATE_ENABLED : 0;
        buttons[i].fsStyle = BTNS_BUTTON;
        buttons[i].iString = reinterpret_cast<INT_PTR>(kButtons[i].text);
    }
    SendMessageW(toolbar_, TB_ADDBUTTONSW, 6, reinterpret_cast<LPARAM>(buttons));

    RECT first{};
    SendMessageW(toolbar_, TB_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&first));
    SendMessageW(toolbar_, TB_SETBUTTONSIZE, 0,
                 MAKELPARAM(first.right - first.left, first.bottom - first.top));
    SendMessageW(toolbar_, TB_SETBITMAPSIZE, 0, MAKELPARAM(32, 32));
    SendMessageW(toolbar_, TB_AUTOSIZE, 0, 0);
}

void CMainDlg::SetUpList() {
    list_.cellColour = [this](int row, int column) { return CellColour(row, column); };
    list_.SetRowHeight(Scaled(20));
    list_.SetHeaderHeightScale(1.2f);
    list_.SetHeaderFontSize(Scaled(15), 0);
    list_.SetHeaderTextColor(RGB(255, 255, 255));
    list_.SetCellFontSize(Scaled(15), 0);
    // The Part's styles, and a row's tip: why it cannot be downloaded.
    ListView_SetExtendedListViewStyle(list_.Handle(), 0x173 | LVS_EX_INFOTIP);
    // The Part's three columns, then where each recording goes and what it is.
    int index = 1;
    for (const ui::ListColumn& column : ui::kRecordingColumns)
        list_.InsertColumn(index++, Wide(column.title),
                           column.align == ui::ColumnAlign::Left ? LVCFMT_LEFT : LVCFMT_CENTER,
                           Scaled(column.width), 0);
}

// A failed recording's progress is red; a row that cannot be downloaded is red or grey.
std::optional<COLORREF> CMainDlg::CellColour(int row, int column) const {
    const ui::DownloadFrontModel& front = front_->Model();
    if (column == 2 && row < front.RowCount() && front.CellFailed(row)) return kFailedColour;
    if (row < 0 || static_cast<size_t>(row) >= model_.Plan().rows.size()) return std::nullopt;
    switch (model_.RowCells(static_cast<size_t>(row)).ink) {
        case ui::RowInk::Refused:
            return kRefusedColour;
        case ui::RowInk::Unreadable:
            return kUnreadableColour;
        case ui::RowInk::Normal:
            break;
    }
    return std::nullopt;
}

// The capacity line's tip says what the rows' colours mean.
void CMainDlg::AddColoursTip() {
#ifdef PELLRUN_HAS_AUDIO
    constexpr bool kConvertOffered = true;
#else
    constexpr bool kConvertOffered = false;
#endif
    coloursTip_ = CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP, 0, 0, 0, 0,
                                  window_, nullptr, Module(), nullptr);
    if (coloursTip_ == nullptr) return;
    std::wstring text = Wide(ui::ColoursText(kConvertOffered));
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = window_;
    tool.uId = reinterpret_cast<UINT_PTR>(GetDlgItem(window_, IDC_CAPACITY_LINE));
    tool.lpszText = text.data();  // the tooltip keeps a copy
    SendMessageW(coloursTip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    SendMessageW(coloursTip_, TTM_SETMAXTIPWIDTH, 0, Scaled(400));
}

// A row that cannot be downloaded tells why when the pointer rests on it.
void CMainDlg::ShowRowTip(NMLVGETINFOTIPW& tip) const {
    if (tip.iItem < 0 || static_cast<size_t>(tip.iItem) >= model_.Plan().rows.size()) return;
    const std::wstring why = Wide(model_.RowCells(static_cast<size_t>(tip.iItem)).tip);
    if (why.empty() || tip.pszText == nullptr || tip.cchTextMax <= 0) return;
    const size_t room = static_cast<size_t>(tip.cchTextMax) - 1;
    const size_t length = why.copy(tip.pszText, room);
    tip.pszText[length] = L'\0';
}

// A folder the module cannot take at all is said in red before anyone presses "录音下载".
INT_PTR CMainDlg::ColourStatic(HDC dc, HWND control) const {
    if (control != GetDlgItem(window_, IDC_CAPACITY_LINE) || !capacityRefused_) return FALSE;
    SetTextColor(dc, kRefusedColour);
    SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
    return reinterpret_cast<INT_PTR>(GetSysColorBrush(COLOR_BTNFACE));
}

void CMainDlg::OnCommand(int command) {
    switch (command) {
        case ID_DEVICE_CONNECT:
            OnDeviceConnect();
            break;
        case ID_DEVICE_SET:
            OnDeviceSet();
            break;
        case ID_PLAY_TEST:
            OnPlayTest();
            break;
        case ID_DOWNLOAD:
            OnDownload();
            break;
        case ID_DOWNLOAD_STOP:
            OnDownloadStop();
            break;
        case ID_FACTORY_DOWNLOAD:
            OnFactoryDownload();
            break;
        case ID_PRODUCTION_RECORD:
            OnProductionRecord();
            break;
        case ID_TRACE_TO_FILE:
            OnTraceToFile();
            break;
        case ID_MODULE_CONTENTS:
            OnModuleContents();
            break;
        case ID_CHANNEL_SET:
            OnChannelSet();
            break;
        case ID_CONVERT:
            OnConvert();
            break;
        case ID_OPEN_FOLDER:
            OnOpenFolder();
            break;
        case ID_OPEN_JOB:
            OnOpenJob();
            break;
        case ID_NEW_JOB:
            OnNewJob();
            break;
        case ID_CLOSE_JOB:
            OnCloseJob();
            break;
        case ID_ABOUT:
            OnAbout();
            break;
        case ID_INSTRUCTIONS:
            OnInstructions();
            break;
        case ID_EXIT:
            OnExit();
            break;
        case IDC_RESET_COUNTER:
            OnResetCounter();
            break;
        default:
            bench_->OnCommand(command);  // Enter and Esc (IDOK, IDCANCEL) do nothing
            break;
    }
}

// Asks the model's rule; a refusal is told with its one text (a silent one with none).
bool CMainDlg::Refused(ui::Command command) {
    const ui::Ruling ruling = model_.MayRun(command);
    if (ruling) return false;
    if (!ruling.silent) ShowMessage(window_, ruling.refusal);
    return true;
}

void CMainDlg::OnSysCommand(WPARAM, LPARAM) {
    OnAbout();
}

void CMainDlg::OnOpenFolder() {
    if (Refused(ui::Command::OpenFolder) || JobHoldsFolder()) return;
    const std::optional<std::filesystem::path> folder =
        chooseFolder_(window_, FolderToBrowseFrom());
    if (!folder) return;
    folder_ = *folder;
    // Not remembered only costs finding it again next time.
    static_cast<void>(UpdateRememberedChoices(settingsPath_, [&](RememberedChoices& choices) {
        choices.folder = Utf8(folder_.wstring());
    }));
    model_.ShowFolder(Utf8(folder_.wstring()), ScanFolder(folder_));
}

std::filesystem::path CMainDlg::FolderToBrowseFrom() const {
    return std::filesystem::path(Wide(LoadRememberedChoices(settingsPath_).folder));
}

void CMainDlg::RunEvent(LPARAM event) {
    std::unique_ptr<std::function<void()>> owned(reinterpret_cast<std::function<void()>*>(event));
    (*owned)();
}

// Connects through the connect dialog, cancels a connection under way, or disconnects after
// asking.
void CMainDlg::OnDeviceConnect() {
    if (Refused(ui::Command::DeviceConnect)) return;
    if (model_.Connecting()) {
        controller_->Stop();
        model_.BeginCancelling();
        return;
    }
    if (model_.Connected()) {
        if (ShowMessage(window_, Wide(ui::TextOf(ui::Text::DisconnectQuestion)),
                        MB_OKCANCEL | MB_ICONQUESTION,
                        Wide(ui::TextOf(ui::Text::DisconnectCaption))) != IDOK)
            return;
        station_->Port().CloseComPort();
        model_.SetDisconnected({});
        ShowWindow(GetDlgItem(window_, IDC_HANDSHAKE), SW_HIDE);
        return;
    }
    ConnectWithDialog();
}

// The port and the handshake run on the controller's thread, so the window keeps answering and
// 取消连接 can give up. After a failure the dialog comes back with the choices as confirmed.
void CMainDlg::ConnectWithDialog() {
    RememberedChoices remembered = LoadRememberedChoices(settingsPath_);
    CConnectDlg dialog(CandidatePorts(), remembered);
    if (dialog.RunModal(window_) != 1) return;
    dialog.Remember(remembered);
    // A choice not remembered only costs retyping it at the next opening.
    static_cast<void>(SaveRememberedChoices(settingsPath_, remembered));
    const ui::ConnectRequest request = dialog.Request();
    const bool started = controller_->Connect(
        request,
        [this, request](const ui::ConnectOutcome& outcome) { FinishConnecting(outcome, request); });
    if (started) model_.BeginConnecting();
}

void CMainDlg::FinishConnecting(const ui::ConnectOutcome& outcome,
                                const ui::ConnectRequest& request) {
    if (outcome.cancelled) station_->Port().CloseComPort();
    const std::string why = model_.EndConnecting(outcome.connection, request.portName,
                                                 request.noHandshake, outcome.cancelled);
    for (const ui::Text message : outcome.messages)
        ShowMessage(window_, message);
    if (outcome.cancelled || why.empty()) return;
    ShowMessage(window_, ui::Notice::Warn(why));
    ConnectWithDialog();
}

// The dialog opens connected or not; a connected module's block fills it. Only an ID the module
// was given becomes the window's: a text typed afterwards, or refused, addresses no module.
void CMainDlg::OnDeviceSet() {
    if (Refused(ui::Command::DeviceSet) || JobRefusesSettings(ui::SettingsLayout::Device)) return;
    CDeviceSetDlg dialog(*exchanges_);
    if (!HoldSettingsToJob(dialog) && model_.Connected()) dialog.FillOnOpening();
    dialog.RunModal(window_);
    if (dialog.Written()) model_.SetCurrentDeviceId(dialog.WrittenDeviceId());
}

// Command 32774: 任务 → 分路设置 (the window has no toolbar button for it).
void CMainDlg::OnChannelSet() {
    if (Refused(ui::Command::ChannelSet) || JobRefusesSettings(ui::SettingsLayout::Channels))
        return;
    CChannelSetDlg dialog(*exchanges_);
    if (!HoldSettingsToJob(dialog) && model_.Connected()) dialog.FillOnOpening();
    dialog.RunModal(window_);
}

// The folder's plan first (a folder the module cannot take is refused; files that cannot be
// written are listed and asked about once), then the mode prompt, then the worker. A running
// worker goes on with the plan it has and takes the new preview choice. An open job sets up its
// folder, content, verification and settings; a job whose folder changed runs nothing.
void CMainDlg::OnDownload() {
    if (Refused(ui::Command::Download)) return;
    DownloadJob job;
    const bool fromJob = JobOpen();
    if (!station_->WorkerExists() && fromJob && !PrepareJobDownload(job)) return;
    bool skipRefused = false;
    if (!station_->WorkerExists()) {
        const DownloadPreflight preflight = PreflightDownload(model_.ListedFiles(), false);
        if (preflight.refusal == PlanRefusal::HasRefusedRows) {
            if (ShowMessage(window_, Wide(preflight.text), MB_OKCANCEL | MB_ICONWARNING) != IDOK)
                return;
            skipRefused = true;
        } else if (preflight.refusal != PlanRefusal::None) {
            ShowMessage(window_, ui::Notice::Warn(preflight.text));
            return;
        }
    }
    RememberedChoices remembered = LoadRememberedChoices(settingsPath_);
    CDownloadModeDlg prompt(
        fromJob ? job.verify : ParseVerifyMode(remembered.verification).value_or(VerifyMode::Full));
    if (fromJob) prompt.HoldVerify();
    prompt.RunModal(window_);
    const ui::DownloadModeModel& mode = prompt.Model();
    if (!mode.Chosen()) return;
    if (!fromJob && mode.VerifyToRemember()) {
        // A choice not remembered only costs choosing it again next time.
        static_cast<void>(UpdateRememberedChoices(settingsPath_, [&](RememberedChoices& choices) {
            choices.verification = VerifyModeName(mode.Verify());
        }));
        model_.SetVerifyMode(mode.Verify());
    }
    job.portPath = model_.PortPath();
    job.baud = model_.PortBaud();
    job.noHandshake = model_.NoHandshake();
    job.skipRefused = skipRefused;
    if (!fromJob) {
        job.folder = folder_;
        job.files = model_.ListedFiles();
        job.content = ReadRunContent(job.files);
        job.verify = mode.Verify();
        job.configFrame = controller_->RestoreFrame();
    }
    if (!station_->WorkerExists()) {
        front_->BeginRun();
        RecordModules(job);
    }
    station_->Start(job, ui::WindowStationOptions(JobStationOptions()), mode.Preview());
}

// The next worker's modules go into the production record, and on to the front; each takes the
// serial scanned for it.
void CMainDlg::RecordModules(const DownloadJob& job) {
    std::unique_ptr<StationObserver> recorded =
        AttachRecord(*front_, job, {job.portPath}, [this](int) { return bench_->TakeSerial(); });
    station_->SetObserver(recorded ? *recorded : static_cast<StationObserver&>(*front_));
    recorded_ = std::move(recorded);  // the last worker, which used the old one, has ended
}

// An observer that records each module of `job` on `ports` and passes every event on to
// `front`; null without a record.
std::unique_ptr<StationObserver> CMainDlg::AttachRecord(
    [[maybe_unused]] StationObserver& front, [[maybe_unused]] const DownloadJob& job,
    [[maybe_unused]] const std::vector<std::string>& ports,
    [[maybe_unused]] std::function<std::string(int station)> takeSerial) {
#ifdef PELLRUN_HAS_RECORD
    if (Record() == nullptr) return nullptr;
    RecordedJob recordedJob;
#ifdef PELLRUN_HAS_JOB
    if (job_.IsOpen()) recordedJob = {job_.Job().job.name, job_.Job().sha256};
#endif
    return record_->Attach(front, job, ports, recordedJob, std::move(takeSerial));
#else
    return nullptr;
#endif
}

// The window's production record, opened on first use; null without one.
ProductionRecord* CMainDlg::Record() {
#ifdef PELLRUN_HAS_RECORD
    if (!record_)
        record_ = std::make_unique<CWindowRecord>(settingsPath_, [this](const std::string& text) {
            PostEvent([this, text] { ShowMessage(window_, Wide(text)); });
        });
    return record_->Record();
#else
    return nullptr;
#endif
}

// Under the list, as wide as it, moving up with the bottom row when the screen is short.
void CMainDlg::PlaceBenchRow() {
    const int top = Scaled(90 + 435 - kBenchRowHeight + 4) - squeeze_.cy;
    const RECT row{Scaled(5), top, Scaled(790) - squeeze_.cx, top + Scaled(kBenchRowHeight - 6)};
    bench_->Place(row, [this](int pixels) { return Scaled(pixels); });
}

// 生产记录 over records.db beside settings.ini, or the settings' record target.
void CMainDlg::OnProductionRecord() {
#ifdef PELLRUN_HAS_RECORD_PAGE
    auto opened = ProductionRecord::Open(ResolveRecordTarget({}, settingsPath_));
    if (!opened.record) {
        ShowMessage(window_, Wide("生产记录无法打开：" + opened.error));
        return;
    }
    CRecordDlg dialog(std::move(opened.record),
                      [this](std::function<void()> event) { PostEvent(std::move(event)); });
    dialog.RunModal(window_);
#endif
}

// 帮助 → 记录通信到文件…: everything the window's port sends and receives goes to a file, asked
// for once and then remembered; a file that cannot be opened is asked for again.
void CMainDlg::OnTraceToFile() {
    HMENU menu = GetMenu(window_);
    const auto check = [&](bool on) {
        CheckMenuItem(menu, ID_TRACE_TO_FILE, MF_BYCOMMAND | (on ? MF_CHECKED : MF_UNCHECKED));
    };
    if (!trace_) trace_ = std::make_unique<TraceFileWriter>();
    if (trace_->IsOpen()) {
        station_->Port().SetTrace(nullptr);
        trace_->Close();
        check(false);
        return;
    }
    RememberedChoices remembered = LoadRememberedChoices(settingsPath_);
    std::string error;
    if (remembered.traceFile.empty() || !trace_->Open(remembered.traceFile, error)) {
        const std::filesystem::path suggested =
            remembered.traceFile.empty()
                ? std::filesystem::path(Wide(settingsPath_)).parent_path() / L"pellrun-trace.txt"
                : std::filesystem::path(Wide(remembered.traceFile));
        const std::optional<std::filesystem::path> chosen = chooseTrace_(window_, suggested);
        if (!chosen) return;
        const std::string path = Utf8(chosen->wstring());
        if (!trace_->Open(path, error)) {
            ShowMessage(window_,
                        L"无法打开记录文件 " + chosen->wstring() + L"（" + Wide(error) + L"）");
            return;
        }
        // A file not remembered is only asked for again next time.
        static_cast<void>(UpdateRememberedChoices(
            settingsPath_, [&](RememberedChoices& choices) { choices.traceFile = path; }));
    }
    station_->Port().SetTrace(trace_.get());
    check(true);
}

// What the connected module holds; the table is read as the dialog opens.
void CMainDlg::OnModuleContents() {
    if (Refused(ui::Command::ModuleContents)) return;
    CModuleContentsDlg dialog(*controller_, model_.CurrentDeviceId(), chooseFolder_, folder_,
                              settingsPath_, &player_);
    dialog.RunModal(window_);
}

// 多路下载 over the recording folder, with the verification the last download chose, or under
// the open job.
CFactoryDlg::Context CMainDlg::FactoryContext() {
    CFactoryDlg::Context context;
    context.folder = folder_;
    context.settingsPath = settingsPath_;
    context.verify = ParseVerifyMode(LoadRememberedChoices(settingsPath_).verification)
                         .value_or(VerifyMode::Full);
    context.mainDownloadRuns = [this] { return station_->WorkerExists(); };
    context.moduleDone = [this] { model_.CountCompletedModule(); };
    context.post = [this](std::function<void()> event) { PostEvent(std::move(event)); };
    context.record = [this](StationObserver& front, const DownloadJob& job,
                            const std::vector<std::string>& ports,
                            const ui::FactoryRun::SerialTaker& takeSerial) {
        return AttachRecord(front, job, ports, takeSerial);
    };
    context.bench = &bench_->Model();
    context.job = [this](const std::vector<std::string>& ports, std::string& refusal) {
        return FactoryJobFor(ports, refusal);
    };
    return context;
}

// Beside the window, as in the Qt window: one at a time, brought to the front when it is open.
void CMainDlg::OnFactoryDownload() {
    if (CFactoryDlg* open = FactoryDialog()) {
        ShowWindow(open->Handle(), SW_SHOWNORMAL);
        SetForegroundWindow(open->Handle());
        return;
    }
    if (Refused(ui::Command::FactoryDownload)) return;
    factory_.reset();
    factory_ = std::make_unique<CFactoryDlg>(FactoryContext());
    if (factory_->Open(window_) == nullptr) factory_.reset();
}

CFactoryDlg* CMainDlg::FactoryDialog() const {
    return factory_ != nullptr && !factory_->Ended() ? factory_.get() : nullptr;
}

void CMainDlg::OnDownloadStop() {
    StopDownload();
}

// Waits for the worker to end; what it still asks of the window is answered meanwhile.
void CMainDlg::StopDownload() {
    if (station_->WorkerExists()) station_->StopDownloadThread(DispatchPending);
}

void CMainDlg::OnPlayTest() {
    if (Refused(ui::Command::PlayTest)) return;
    CPlayTestDlg dialog(*exchanges_, model_.CurrentDeviceId());
    dialog.RunModal(window_);
}

// The status, the connect button and the buttons that need a module follow the model.
void CMainDlg::ShowConnection() {
    SetDlgItemTextW(window_, IDC_STATUS, StatusLine().c_str());
    if (toolbar_ == nullptr) return;
    std::wstring text = Wide(model_.ConnectButtonText());
    TBBUTTONINFOW button{};
    button.cbSize = sizeof button;
    button.dwMask = TBIF_TEXT | TBIF_BYINDEX;
    button.pszText = text.data();
    SendMessageW(toolbar_, TB_SETBUTTONINFOW, 0, reinterpret_cast<LPARAM>(&button));
    for (int command : kConnectionButtons)
        SendMessageW(toolbar_, TB_ENABLEBUTTON, static_cast<WPARAM>(command),
                     MAKELPARAM(model_.ModuleCommandsEnabled() ? TRUE : FALSE, 0));
}

void CMainDlg::OnModelChange(ui::Change change) {
    switch (change) {
        case ui::Change::Counter:
            UpdateCounterLabel();
            RefreshJobDeviceId();    // a module done uses its ID up: the next one shows
            bench_->RecountBatch();  // a module of the batch may have been done
            break;
        case ui::Change::Connection:
            ShowConnection();
            break;
        case ui::Change::Folder:
            ShowRows();
            SetDlgItemTextW(window_, IDC_PATH, folder_.wstring().c_str());
            break;
        case ui::Change::Capacity:
            ShowCapacity();
            break;
        case ui::Change::DeviceId:
            break;
    }
}

void CMainDlg::ShowCapacity() {
    const ui::CapacityLine line = model_.Capacity();
    capacityRefused_ = line.refused;
    HWND control = GetDlgItem(window_, IDC_CAPACITY_LINE);
    SetWindowTextW(control, Wide(line.text).c_str());
    InvalidateRect(control, nullptr, TRUE);
}

// One row a listed file: its name as the OS gave it, its size, "0%".
void CMainDlg::ShowRows() {
    HWND list = list_.Handle();
    ListView_DeleteAllItems(list);
    const std::vector<ListedFile>& files = model_.ListedFiles();
    for (size_t i = 0; i < files.size(); ++i) {
        std::wstring name = files[i].path.filename().wstring();
        LVITEMW item{};
        item.mask = LVIF_TEXT;
        item.iItem = static_cast<int>(i);
        item.pszText = name.data();
        const int row = ListView_InsertItem(list, &item);
        std::wstring size = std::to_wstring(files[i].size);
        std::wstring progress = L"0%";
        ListView_SetItemText(list, row, 1, size.data());
        ListView_SetItemText(list, row, 2, progress.data());
        if (i >= model_.Plan().rows.size()) continue;
        const ui::PlanCells cells = model_.RowCells(i);
        std::wstring number = Wide(cells.number);
        std::wstring format = Wide(cells.format);
        ListView_SetItemText(list, row, ui::kNumberColumn, number.data());
        ListView_SetItemText(list, row, ui::kFormatColumn, format.data());
    }
}

void CMainDlg::OnAbout() {
    RunTemplateDialog(window_, IDD_ABOUTBOX);
}

void CMainDlg::OnInstructions() {
    CHelpDlg help;
    help.RunModal(window_);
}

// A stray click must not stop a module half written: asked first while a download runs.
bool CMainDlg::ConfirmExit() {
    const std::optional<ui::Text> question = model_.ExitQuestion();
    return !question ||
           ShowMessage(window_, Wide(ui::TextOf(*question)), MB_OKCANCEL | MB_ICONQUESTION) == IDOK;
}

void CMainDlg::OnExit() {
    if (!ConfirmExit()) return;
    StopDownload();
    factory_.reset();  // its sockets stopped and waited for
    End(0);
}

void CMainDlg::OnClose() {
    if (!ConfirmExit()) return;
    StopDownload();
    factory_.reset();  // its sockets stopped and waited for
    model_.SaveCounter();
    ShowCounterProblem();
    End(IDCANCEL);
}

void CMainDlg::OnResetCounter() {
    if (Refused(ui::Command::ResetCounter)) return;
    model_.ResetCounter();
    ShowCounterProblem();
}

// A counter that could not be saved is told once, with the OS's reason.
void CMainDlg::ShowCounterProblem() {
    if (const std::string problem = model_.TakeCounterProblem(); !problem.empty())
        ShowMessage(window_, Wide(problem));
}

void CMainDlg::UpdateCounterLabel() {
    SetDlgItemTextW(window_, IDC_COUNTER, Wide(model_.CounterText()).c_str());
}

void CMainDlg::End(int result) {
    ended_ = true;
    if (modal_)
        EndDialog(window_, result);
    else
        DestroyWindow(window_);
}

}  // namespace pellrun::win32
