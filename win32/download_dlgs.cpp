#include "win32/download_dlgs.h"

#include <iterator>

#include "win32/resource_ids.h"
#include "win32/text.h"

namespace pellrun::win32 {

namespace {

constexpr int kVerifyButtons[] = {IDC_VERIFY_FULL, IDC_VERIFY_QUICK, IDC_VERIFY_OFF};
static_assert(std::size(kVerifyButtons) == std::size(ui::kVerifyChoices));

}  // namespace

CPromptDlg::~CPromptDlg() {
    if (window_ != nullptr && IsWindow(window_)) DestroyWindow(window_);
}

void CPromptDlg::RunModal(HWND owner) {
    modal_ = true;
    DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(templateId_), owner, Procedure,
                    reinterpret_cast<LPARAM>(this));
}

HWND CPromptDlg::Create(HWND owner) {
    modal_ = false;
    CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(templateId_), owner, Procedure,
                       reinterpret_cast<LPARAM>(this));
    return window_;
}

INT_PTR CALLBACK CPromptDlg::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        auto* self = reinterpret_cast<CPromptDlg*>(lParam);
        SetWindowLongPtrW(window, DWLP_USER, lParam);
        self->window_ = window;
        self->OnInitDialog();
        return FALSE;  // the focus is where OnInitDialog put it
    }
    auto* self = reinterpret_cast<CPromptDlg*>(GetWindowLongPtrW(window, DWLP_USER));
    if (self == nullptr) return FALSE;
    switch (message) {
        case WM_COMMAND:
            if (self->OnCommand(LOWORD(wParam))) return TRUE;
            if (LOWORD(wParam) != IDCANCEL) return FALSE;
            self->OnCancel();
            self->End();
            return TRUE;
        case WM_CLOSE:
            self->OnCancel();
            self->End();
            return TRUE;
        case WM_NCDESTROY:
            self->window_ = nullptr;
            return FALSE;
        default:
            return FALSE;
    }
}

void CPromptDlg::End() {
    ended_ = true;
    if (modal_)
        EndDialog(window_, 0);
    else
        DestroyWindow(window_);
}

CDownloadModeDlg::CDownloadModeDlg(VerifyMode remembered)
    : CPromptDlg(IDD_DOWNLOAD_MODE), model_(remembered) {}

void CDownloadModeDlg::OnInitDialog() {
    for (size_t i = 0; i < std::size(ui::kVerifyChoices); ++i) {
        SetDlgItemTextW(window_, kVerifyButtons[i], Wide(ui::kVerifyChoices[i].text).c_str());
        if (ui::kVerifyChoices[i].mode == model_.Verify())
            CheckRadioButton(window_, kVerifyButtons[0],
                             kVerifyButtons[std::size(kVerifyButtons) - 1], kVerifyButtons[i]);
    }
    SetFocus(GetDlgItem(window_, IDC_FULL_SPEED));
}

// The two hidden buttons (2 and 3) close the dialog without a choice, as Esc does.
bool CDownloadModeDlg::OnCommand(int id) {
    for (size_t i = 0; i < std::size(kVerifyButtons); ++i) {
        if (id != kVerifyButtons[i]) continue;
        model_.ChooseVerify(ui::kVerifyChoices[i].mode);
        return true;
    }
    switch (id) {
        case IDC_FULL_SPEED:
            model_.Choose(ui::DownloadMode::FullSpeed);
            break;
        case IDC_PLAY_DOWNLOAD:
            model_.Choose(ui::DownloadMode::PlayWhileDownloading);
            break;
        case 3:
            model_.Close();
            break;
        default:
            return false;
    }
    End();
    return true;
}

CDownloadDoneDlg::CDownloadDoneDlg(ui::CompletionPromptModel prompt)
    : CPromptDlg(IDD_DOWNLOAD_DONE), model_(std::move(prompt)) {}

void CDownloadDoneDlg::OnInitDialog() {
    SetDlgItemTextW(window_, IDC_DONE_HEADLINE, Wide(model_.Headline()).c_str());
    SetDlgItemTextW(window_, IDC_DONE_CHECKED, Wide(model_.CheckedText()).c_str());
    ShowWindow(GetDlgItem(window_, IDC_DONE_CHECKED),
               model_.CheckedText().empty() ? SW_HIDE : SW_SHOW);
    SetDlgItemTextW(window_, IDC_DONE_ADVICE, Wide(ui::CompletionPromptModel::Advice()).c_str());
    SetFocus(GetDlgItem(window_, IDC_DONE_CONTINUE));
}

bool CDownloadDoneDlg::OnCommand(int id) {
    if (id != IDC_DONE_CONTINUE && id != IDC_DONE_FINISH) return false;
    model_.Choose(id == IDC_DONE_CONTINUE);
    End();
    return true;
}

}  // namespace pellrun::win32
