#include "win32/dialog_base.h"

#include "win32/message_box.h"

namespace pellrun::win32 {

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
        return self->OnInitDialog() ? TRUE : FALSE;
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
        case WM_NCDESTROY:
            OnMessage(message, wParam, lParam);
            window_ = nullptr;
            return FALSE;
        default:
            return OnMessage(message, wParam, lParam);
    }
}

}  // namespace pellrun::win32
