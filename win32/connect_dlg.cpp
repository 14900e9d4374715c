#include "win32/connect_dlg.h"

#include "win32/resource_ids.h"
#include "win32/text.h"

namespace pellrun::win32 {

namespace {

constexpr int kPortItemHeight = 15;

bool Ticked(HWND dialog, int id) {
    return IsDlgButtonChecked(dialog, id) == BST_CHECKED;
}

}  // namespace

CConnectDlg::CConnectDlg(std::vector<std::string> candidatePorts,
                         const RememberedChoices& remembered)
    : CDialogBase(IDD_CONNECT), model_(std::move(candidatePorts), remembered) {
    OnCommandId(IDC_CONNECT_OK, [this] { OnOK(); });
    OnCommandId(IDOK, [this] { OnOK(); });
    OnCommandId(IDC_CONNECT_CANCEL, [this] { End(0); });
}

// The focus is set on the model list.
bool CConnectDlg::OnInitDialog() {
    HWND ports = GetDlgItem(window_, IDC_PORT_LIST);
    SendMessageW(ports, CB_RESETCONTENT, 0, 0);
    WPARAM added = 0;
    for (const std::string& port : model_.Ports()) {
        SendMessageW(ports, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wide(port).c_str()));
        SendMessageW(ports, CB_SETITEMHEIGHT, added++, kPortItemHeight);
    }
    // The list sorts itself (COM10 before COM2): the port the model chose is found by its text.
    if (model_.PortPosition() >= 0) {
        const std::wstring chosen =
            Wide(model_.Ports()[static_cast<size_t>(model_.PortPosition())]);
        SendMessageW(ports, CB_SELECTSTRING, static_cast<WPARAM>(-1),
                     reinterpret_cast<LPARAM>(chosen.c_str()));
    } else {
        SetWindowTextW(ports, Wide(model_.PortText()).c_str());
    }
    CheckDlgButton(window_, IDC_LOW_SPEED, model_.LowSpeed() ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(window_, IDC_NO_HANDSHAKE, model_.NoHandshake() ? BST_CHECKED : BST_UNCHECKED);

    HWND models = GetDlgItem(window_, IDC_MODEL_LIST);
    SendMessageW(models, CB_ADDSTRING, 0,
                 reinterpret_cast<LPARAM>(Wide(ui::kModuleModelText).c_str()));
    SendMessageW(models, CB_SETCURSEL, 0, 0);
    SetFocus(models);
    return false;
}

void CConnectDlg::OnOK() {
    const std::optional<ui::Text> refusal =
        model_.Confirm(Utf8(ItemText(IDC_PORT_LIST)), Ticked(window_, IDC_LOW_SPEED),
                       Ticked(window_, IDC_NO_HANDSHAKE));
    if (refusal) {
        Say(Wide(ui::TextOf(*refusal)));
        End(0);
        return;
    }
    End(1);
}

}  // namespace pellrun::win32
