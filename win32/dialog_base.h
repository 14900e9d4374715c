// CDialogBase: what every template dialog of the window shares. The dialog is opened from its
// template number either modally, with a loop of its own (RunModal), or without one for a caller
// that dispatches (Create, the tests). Its procedure hands each message to the dialog object:
// commands registered with OnCommandId first, then the virtual handlers below. Boxes go through
// Say, so a recorder in place (message_box.h) answers them instead of the screen.
#pragma once

#include <functional>
#include <map>
#include <optional>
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
    void FitToWorkArea();
    void ShowScrollRanges();
    void Scroll(int bar, int request);
    void MoveControls(int dx, int dy);

    int templateId_;
    SIZE content_{};  // the client area the template gives, when the dialog had to scroll it
    std::map<int, std::function<void()>> commands_;
    bool modal_ = false;
    bool ended_ = false;
    int result_ = 0;
};

// A dialog with no code of its own (关于, 说明): 确定 and Esc close it.
class CTemplateDlg : public CDialogBase {
  public:
    explicit CTemplateDlg(int templateId) : CDialogBase(templateId) {
        OnCommandId(IDOK, [this] { End(IDOK); });
    }
};

// A control's text as the OS gives it.
std::wstring WindowTextOf(HWND control);

// The part of `window`'s monitor that windows may take: without the task bar.
RECT WorkAreaOf(HWND window);
// While set, every window takes `area` as its work area (tests give the screen they stand for).
void SetWorkAreaOverride(std::optional<RECT> area);

}  // namespace pellrun::win32
