// CConnectDlg: 连接设备 (template 137), the port, 低速 and 无握手 before connecting. What it
// offers and what 确定 accepts come from ui::ConnectDialogModel.
#pragma once

#include <string>
#include <vector>

#include "core/settings/remembered_choices.h"
#include "ui/connect_model.h"
#include "win32/win32_api.h"

namespace pellrun::win32 {

class CConnectDlg {
  public:
    CConnectDlg(std::vector<std::string> candidatePorts, const RememberedChoices& remembered);
    ~CConnectDlg();
    CConnectDlg(const CConnectDlg&) = delete;
    CConnectDlg& operator=(const CConnectDlg&) = delete;

    // Runs the dialog; 1 when a port was chosen, 0 otherwise (Esc and the close box too).
    int RunModal(HWND owner);
    // Opens the dialog without a loop of its own, for a caller that dispatches (tests).
    HWND Create(HWND owner);
    HWND Handle() const { return window_; }
    bool Ended() const { return ended_; }
    int Result() const { return result_; }

    // Read after a result of 1.
    const ui::ConnectRequest& Request() const { return model_.Request(); }
    void Remember(RememberedChoices& choices) const { model_.Remember(choices); }

  private:
    static INT_PTR CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    INT_PTR Handle(UINT message, WPARAM wParam);
    void OnInitDialog();
    void OnOK();
    void End(int result);

    ui::ConnectDialogModel model_;
    HWND window_ = nullptr;
    bool modal_ = false;
    bool ended_ = false;
    int result_ = 0;
};

}  // namespace pellrun::win32
