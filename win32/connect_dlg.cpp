#include "win32/connect_dlg.h"

#include "win32/message_box.h"
#include "win32/resource_ids.h"
#include "win32/text.h"

namespace pellrun::win32 {

namespace {

constexpr int kPortItemHeight = 15;

std::wstring ControlText(HWND dialog, int id) {
    HWND control = GetDlgItem(dialog, id);
    std::wstring text(static_cast<size_t>(GetWindowTextLengthW(control)) + 1, L'\0');
    text.resize(
        static_cast<size_t>(GetWindowTextW(control, text.data(), static_cast<int>(text.size()))));
    return text;
}

bool Ticked(HWND dialog, int id) {
    return IsDlgButtonChecked(dialog, id) == BST_CHECKED;
}

}  // namespace

CConnectDlg::CConnectDlg(std::vector<std::string> candidatePorts,
                         const RememberedChoices& remembered)
    : model_(std::move(candidatePorts), remembered) {}

CConnectDlg::~CConnectDlg() {
    if (window_ != nullptr && IsWindow(window_)) DestroyWindow(window_);
}

int CConnectDlg::RunModal(HWND owner) {
    modal_ = true;
    DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_CONNECT), owner, Procedure,
                    reinterpret_cast<LPARAM>(this));
    return result_;
}

HWND CConnectDlg::Create(HWND owner) {
    modal_ = false;
    CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_CONNECT), owner, Procedure,
                       reinterpret_cast<LPARAM>(this));
    return window_;
}

INT_PTR CALLBACK CConnectDlg::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        auto* self = reinterpret_cast<CConnectDlg*>(lParam);
        SetWindowLongPtrW(window, DWLP_USER, lParam);
        self->window_ = window;
        self->OnInitDialog();
        return FALSE;  // the focus is set on the model list
    }
    auto* self = reinterpret_cast<CConnectDlg*>(GetWindowLongPtrW(window, DWLP_USER));
    return self != nullptr ? self->Handle(message, wParam) : FALSE;
}

INT_PTR CConnectDlg::Handle(UINT message, WPARAM wParam) {
    switch (message) {
        case WM_COMMAND:
            switch (LOWORD(wParam)) {
                case IDC_CONNECT_OK:
                case IDOK:
                    OnOK();
                    return TRUE;
                case IDC_CONNECT_CANCEL:
                case IDCANCEL:
                    End(0);
                    return TRUE;
                default:
                    return FALSE;
            }
        case WM_CLOSE:
            End(0);
            return TRUE;
        case WM_NCDESTROY:
            window_ = nullptr;
            return FALSE;
        default:
            return FALSE;
    }
}

void CConnectDlg::OnInitDialog() {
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
}

void CConnectDlg::OnOK() {
    const std::optional<ui::Text> refusal =
        model_.Confirm(Utf8(ControlText(window_, IDC_PORT_LIST)), Ticked(window_, IDC_LOW_SPEED),
                       Ticked(window_, IDC_NO_HANDSHAKE));
    if (refusal) {
        ShowMessage(window_, Wide(ui::TextOf(*refusal)));
        End(0);
        return;
    }
    End(1);
}

void CConnectDlg::End(int result) {
    result_ = result;
    ended_ = true;
    if (modal_)
        EndDialog(window_, result);
    else
        DestroyWindow(window_);
}

}  // namespace pellrun::win32
