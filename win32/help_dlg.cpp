#include "win32/help_dlg.h"

#include "ui/help_text.h"
#include "win32/resource_ids.h"
#include "win32/text.h"

namespace pellrun::win32 {

namespace {

// An edit control breaks lines at "\r\n" only.
std::wstring WithWindowsLineEnds(const std::wstring& text) {
    std::wstring out;
    for (const wchar_t c : text) {
        if (c == L'\n') out += L'\r';
        out += c;
    }
    return out;
}

}  // namespace

CHelpDlg::CHelpDlg() : CDialogBase(IDD_HELP) {}

// The text opens at its top, nothing selected.
bool CHelpDlg::OnInitDialog() {
    SetDlgItemTextW(window_, IDC_HELP_TEXT, WithWindowsLineEnds(Wide(ui::HelpText())).c_str());
    SendMessageW(Item(IDC_HELP_TEXT), EM_SETSEL, 0, 0);
    SetFocus(Item(IDC_HELP_TEXT));
    return false;
}

}  // namespace pellrun::win32
