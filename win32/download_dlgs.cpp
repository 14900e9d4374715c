#include "win32/download_dlgs.h"

#include <iterator>

#include "win32/resource_ids.h"
#include "win32/text.h"

namespace pellrun::win32 {

namespace {

constexpr int kVerifyButtons[] = {IDC_VERIFY_FULL, IDC_VERIFY_QUICK, IDC_VERIFY_OFF};
static_assert(std::size(kVerifyButtons) == std::size(ui::kVerifyChoices));

// Enter presses the dialog's default button, not the one with the focus; a focus set alone
// left Enter on the template's last default button (the mode prompt's hidden 3: nothing chosen)
// or on none at all (the completion prompt). The button with the focus becomes the default.
void FocusDefaultButton(HWND dialog, int id) {
    SendMessageW(dialog, DM_SETDEFID, static_cast<WPARAM>(id), 0);
    SendMessageW(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(dialog, id)), TRUE);
}

}  // namespace

CDownloadModeDlg::CDownloadModeDlg(VerifyMode remembered)
    : CDialogBase(IDD_DOWNLOAD_MODE), model_(remembered) {}

// The focus goes to 全速下载, which Enter then presses.
bool CDownloadModeDlg::OnInitDialog() {
    for (size_t i = 0; i < std::size(ui::kVerifyChoices); ++i) {
        SetDlgItemTextW(window_, kVerifyButtons[i], Wide(ui::kVerifyChoices[i].text).c_str());
        if (ui::kVerifyChoices[i].mode == model_.Verify())
            CheckRadioButton(window_, kVerifyButtons[0],
                             kVerifyButtons[std::size(kVerifyButtons) - 1], kVerifyButtons[i]);
        if (verifyHeld_) EnableWindow(GetDlgItem(window_, kVerifyButtons[i]), FALSE);
    }
    FocusDefaultButton(window_, IDC_FULL_SPEED);
    return false;
}

// The two hidden buttons (2 and 3) close the dialog without a choice, as Esc does.
bool CDownloadModeDlg::OnCommand(int id, int /*code*/) {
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
    End(0);
    return true;
}

CDownloadDoneDlg::CDownloadDoneDlg(ui::CompletionPromptModel prompt)
    : CDialogBase(IDD_DOWNLOAD_DONE), model_(std::move(prompt)) {}

// The focus goes to 继续下载, which Enter then presses.
bool CDownloadDoneDlg::OnInitDialog() {
    SetDlgItemTextW(window_, IDC_DONE_HEADLINE, Wide(model_.Headline()).c_str());
    SetDlgItemTextW(window_, IDC_DONE_CHECKED, Wide(model_.CheckedText()).c_str());
    ShowWindow(GetDlgItem(window_, IDC_DONE_CHECKED),
               model_.CheckedText().empty() ? SW_HIDE : SW_SHOW);
    SetDlgItemTextW(window_, IDC_DONE_ADVICE, Wide(ui::CompletionPromptModel::Advice()).c_str());
    FocusDefaultButton(window_, IDC_DONE_CONTINUE);
    return false;
}

bool CDownloadDoneDlg::OnCommand(int id, int /*code*/) {
    if (id != IDC_DONE_CONTINUE && id != IDC_DONE_FINISH) return false;
    model_.Choose(id == IDC_DONE_CONTINUE);
    End(0);
    return true;
}

}  // namespace pellrun::win32
