// CConnectDlg: 连接设备 (template 137), the port, 低速 and 无握手 before connecting. What it
// offers and what 确定 accepts come from ui::ConnectDialogModel.
#pragma once

#include <string>
#include <vector>

#include "core/settings/remembered_choices.h"
#include "ui/connect_model.h"
#include "win32/dialog_base.h"

namespace pellrun::win32 {

// RunModal and Result give 1 when a port was chosen, 0 otherwise (Esc and the close box too).
class CConnectDlg : public CDialogBase {
  public:
    CConnectDlg(std::vector<std::string> candidatePorts, const RememberedChoices& remembered);

    // Read after a result of 1.
    const ui::ConnectRequest& Request() const { return model_.Request(); }
    void Remember(RememberedChoices& choices) const { model_.Remember(choices); }

  private:
    bool OnInitDialog() override;
    void OnCancel() override { End(0); }
    void OnOK();

    ui::ConnectDialogModel model_;
};

}  // namespace pellrun::win32
