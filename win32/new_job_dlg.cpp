#include "win32/new_job_dlg.h"

#include "win32/resource_ids.h"
#include "win32/text.h"

namespace pellrun::win32 {

namespace {

std::string Trimmed(const std::wstring& text) {
    const size_t first = text.find_first_not_of(L" \t\u3000");
    if (first == std::wstring::npos) return {};
    const size_t last = text.find_last_not_of(L" \t\u3000");
    return Utf8(text.substr(first, last - first + 1));
}

}  // namespace

CNewJobDlg::CNewJobDlg(std::string name, std::string settings)
    : CDialogBase(IDD_NEW_JOB), name_(std::move(name)), settings_(std::move(settings)) {
    OnCommandId(IDOK, [this] { OnOk(); });
}

bool CNewJobDlg::OnInitDialog() {
    SetDlgItemTextW(window_, IDC_JOB_NAME, Wide(name_).c_str());
    SetDlgItemTextW(window_, IDC_JOB_SETTINGS, Wide(settings_).c_str());
    return true;  // the focus on the name
}

void CNewJobDlg::OnOk() {
    name_ = Trimmed(ItemText(IDC_JOB_NAME));
    ids_ = Trimmed(ItemText(IDC_JOB_IDS));
    accepted_ = true;
    End(IDOK);
}

}  // namespace pellrun::win32
