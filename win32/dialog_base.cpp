#include "win32/dialog_base.h"

#include <algorithm>
#include <vector>

#include "win32/held_keys.h"
#include "win32/message_box.h"

namespace pellrun::win32 {

namespace {

std::optional<RECT>& WorkAreaOverride() {
    static std::optional<RECT> area;
    return area;
}

int Width(const RECT& r) {
    return r.right - r.left;
}

int Height(const RECT& r) {
    return r.bottom - r.top;
}

}  // namespace

RECT WorkAreaOf(HWND window) {
    if (WorkAreaOverride()) return *WorkAreaOverride();
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    if (GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY), &monitor))
        return monitor.rcWork;
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    return work;
}

void SetWorkAreaOverride(std::optional<RECT> area) {
    WorkAreaOverride() = area;
}

std::wstring WindowTextOf(HWND control) {
    std::wstring text(static_cast<size_t>(GetWindowTextLengthW(control)) + 1, L'\0');
    text.resize(
        static_cast<size_t>(GetWindowTextW(control, text.data(), static_cast<int>(text.size()))));
    return text;
}

// The window may outlive its object only in a modeless dialog the caller did not end: it is
// destroyed here, cut off from the object first, since the derived parts are already gone.
CDialogBase::~CDialogBase() {
    if (window_ == nullptr || !IsWindow(window_)) return;
    SetWindowLongPtrW(window_, DWLP_USER, 0);
    DestroyWindow(window_);
}

int CDialogBase::RunModal(HWND owner) {
    modal_ = true;
    ended_ = false;
    DropHeldKeysInDialogs();
    DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(templateId_), owner, Procedure,
                    reinterpret_cast<LPARAM>(this));
    return result_;
}

HWND CDialogBase::Create(HWND owner) {
    modal_ = false;
    ended_ = false;
    CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(templateId_), owner, Procedure,
                       reinterpret_cast<LPARAM>(this));
    return window_;
}

void CDialogBase::OnCommandId(int id, std::function<void()> handler) {
    commands_[id] = std::move(handler);
}

void CDialogBase::End(int result) {
    result_ = result;
    ended_ = true;
    if (modal_)
        EndDialog(window_, result);
    else
        DestroyWindow(window_);
}

std::wstring CDialogBase::ItemText(int id) const {
    return WindowTextOf(Item(id));
}

int CDialogBase::Say(const std::wstring& text, UINT buttons) {
    return ShowMessage(window_, text, buttons);
}

INT_PTR CALLBACK CDialogBase::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        auto* self = reinterpret_cast<CDialogBase*>(lParam);
        SetWindowLongPtrW(window, DWLP_USER, lParam);
        self->window_ = window;
        const bool defaultFocus = self->OnInitDialog();
        if (self->window_ != nullptr) self->FitToWorkArea();
        return defaultFocus ? TRUE : FALSE;
    }
    auto* self = reinterpret_cast<CDialogBase*>(GetWindowLongPtrW(window, DWLP_USER));
    return self != nullptr ? self->Route(message, wParam, lParam) : FALSE;
}

INT_PTR CDialogBase::Route(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_COMMAND: {
            const int id = LOWORD(wParam);
            if (const auto found = commands_.find(id); found != commands_.end()) {
                found->second();
                return TRUE;
            }
            if (OnCommand(id, HIWORD(wParam))) return TRUE;
            if (id != IDCANCEL) return FALSE;
            OnCancel();
            return TRUE;
        }
        case WM_CLOSE:
            OnCancel();
            return TRUE;
        case WM_HSCROLL:
        case WM_VSCROLL:
            // The dialog's own bars send no control; a child's scroll bar or track bar does.
            if (lParam != 0 || content_.cx == 0) return OnMessage(message, wParam, lParam);
            Scroll(message == WM_HSCROLL ? SB_HORZ : SB_VERT, LOWORD(wParam));
            return TRUE;
        case WM_MOUSEWHEEL: {
            if (content_.cx == 0) return OnMessage(message, wParam, lParam);
            const bool up = GET_WHEEL_DELTA_WPARAM(wParam) > 0;
            const DWORD style = static_cast<DWORD>(GetWindowLongW(window_, GWL_STYLE));
            const int bar = (style & WS_VSCROLL) != 0 ? SB_VERT : SB_HORZ;
            for (int line = 0; line < 3; ++line)
                Scroll(bar, up ? SB_LINEUP : SB_LINEDOWN);
            return TRUE;
        }
        case WM_NCDESTROY:
            OnMessage(message, wParam, lParam);
            window_ = nullptr;
            return FALSE;
        default:
            return OnMessage(message, wParam, lParam);
    }
}

// Moves the dialog into the work area; one larger than the work area is cut to its size first and
// its controls scroll.
void CDialogBase::FitToWorkArea() {
    const RECT work = WorkAreaOf(window_);
    RECT frame{};
    GetWindowRect(window_, &frame);
    // Room for the bar across the side that scrolls, where the work area has it.
    const bool narrower = Width(frame) > Width(work), shorter = Height(frame) > Height(work);
    const int width =
        std::min(Width(frame) + (shorter ? GetSystemMetrics(SM_CXVSCROLL) : 0), Width(work));
    const int height =
        std::min(Height(frame) + (narrower ? GetSystemMetrics(SM_CYHSCROLL) : 0), Height(work));
    if (narrower || shorter) {
        RECT client{};
        GetClientRect(window_, &client);
        content_ = {client.right, client.bottom};
    }
    const int left = std::clamp(static_cast<int>(frame.left), static_cast<int>(work.left),
                                static_cast<int>(work.right) - width);
    const int top = std::clamp(static_cast<int>(frame.top), static_cast<int>(work.top),
                               static_cast<int>(work.bottom) - height);
    SetWindowPos(window_, nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
    if (content_.cx == 0) return;
    // A bar takes room from the client area, which may call for the other bar: twice settles it.
    ShowScrollRanges();
    ShowScrollRanges();
}

// A range the client area covers hides its bar.
void CDialogBase::ShowScrollRanges() {
    RECT client{};
    GetClientRect(window_, &client);
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_RANGE | SIF_PAGE;
    info.nMax = content_.cx - 1;
    info.nPage = static_cast<UINT>(client.right);
    SetScrollInfo(window_, SB_HORZ, &info, TRUE);
    info.nMax = content_.cy - 1;
    info.nPage = static_cast<UINT>(client.bottom);
    SetScrollInfo(window_, SB_VERT, &info, TRUE);
}

void CDialogBase::Scroll(int bar, int request) {
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_ALL;
    if (!GetScrollInfo(window_, bar, &info)) return;
    HDC dc = GetDC(window_);
    const int line = MulDiv(20, GetDeviceCaps(dc, LOGPIXELSY), 96);
    ReleaseDC(window_, dc);
    const int page = static_cast<int>(info.nPage);
    const int last = std::max(0, info.nMax + 1 - page);
    int position = info.nPos;
    switch (request) {
        case SB_LINEUP:
            position -= line;
            break;
        case SB_LINEDOWN:
            position += line;
            break;
        case SB_PAGEUP:
            position -= page;
            break;
        case SB_PAGEDOWN:
            position += page;
            break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION:
            position = info.nTrackPos;
            break;
        case SB_TOP:
            position = 0;
            break;
        case SB_BOTTOM:
            position = last;
            break;
        default:
            return;
    }
    position = std::clamp(position, 0, last);
    if (position == info.nPos) return;
    const int moved = info.nPos - position;
    info.fMask = SIF_POS;
    info.nPos = position;
    SetScrollInfo(window_, bar, &info, TRUE);
    MoveControls(bar == SB_HORZ ? moved : 0, bar == SB_VERT ? moved : 0);
}

// The controls themselves are moved: ScrollWindowEx leaves them where they are while the dialog
// is not shown yet.
void CDialogBase::MoveControls(int dx, int dy) {
    std::vector<HWND> controls;
    for (HWND child = GetWindow(window_, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT))
        controls.push_back(child);
    HDWP moves = BeginDeferWindowPos(static_cast<int>(controls.size()));
    for (HWND control : controls) {
        RECT placed{};
        GetWindowRect(control, &placed);
        MapWindowPoints(nullptr, window_, reinterpret_cast<POINT*>(&placed), 2);
        if (moves != nullptr)
            moves = DeferWindowPos(moves, control, nullptr, placed.left + dx, placed.top + dy, 0, 0,
                                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    if (moves != nullptr) EndDeferWindowPos(moves);
    InvalidateRect(window_, nullptr, TRUE);
}

}  // namespace pellrun::win32
