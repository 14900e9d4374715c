// CDialogBase: what every template dialog of the window shares. The dialog is opened from its
// template number either modally, with a loop of its own (RunModal), or without one for a caller
// that dispatches (Create, the tests). Its procedure hands each message to the dialog object:
// commands registered with OnCommandId first, then the virtual handlers below. Boxes go through
// Say, so a recorder in place (message_box.h) answers them instead of the screen.
#pragma once

#include <functional>
#include <map>
#include <string>

#include "win32/win32_api.h"

namespace pellrun::win32 {

class CDialogBase {
  public:
    virtual ~CDialogBase();
    CDialogBase(const CDialogBase&) = delete;
    CDialogBase& operator=(const CDialogBase&) = delete;

    // Runs the dialog until it ends; the result End was given.
    int RunModal(HWND owner);
    // Opens the dialog without a loop of its own; its window, or none when it could not open.
    HWND Create(HWND owner);
    HWND Handle() const { return window_; }
    bool Ended() const { return ended_; }
    int Result() const { return result_; }

  protected:
    explicit CDialogBase(int templateId) : templateId_(templateId) {}

    // WM_INITDIALOG; true lets the dialog manager put the focus on the first control.
    virtual bool OnInitDialog() { return true; }
    // A command no registered handler took (any control's notice); true when handled.
    virtual bool OnCommand(int /*id*/, int /*code*/) { return false; }
    // IDCANCEL (Esc, 取消) and the close box, unless a command handler took IDCANCEL.
    virtual void OnCancel() { End(IDCANCEL); }
    // Any other message, as a dialog procedure answers it.
    virtual INT_PTR OnMessage(UINT /*message*/, WPARAM /*wParam*/, LPARAM /*lParam*/) {
        return FALSE;
    }

    // `handler` runs on every command from control `id`, whatever its notice code.
    void OnCommandId(int id, std::function<void()> handler);
    // Closes the dialog: RunModal returns `result`; a dialog opened by Create is destroyed.
    void End(int result);

    HWND Item(int id) const { return GetDlgItem(window_, id); }
    std::wstring ItemText(int id) const;
    // A box owned by the dialog (ShowMessage's buttons and answer).
    int Say(const std::wstring& text, UINT buttons = MB_OK);

    HWND window_ = nullptr;

  private:
    static INT_PTR CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    INT_PTR Route(UINT message, WPARAM wParam, LPARAM lParam);

    int templateId_;
    std::map<int, std::function<void()>> commands_;
    bool modal_ = false;
    bool ended_ = false;
    int result_ = 0;
};

// A control's text as the OS gives it.
std::wstring WindowTextOf(HWND control);

}  // namespace pellrun::win32
