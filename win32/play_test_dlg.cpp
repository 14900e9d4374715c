#include "win32/play_test_dlg.h"

#include "win32/message_box.h"
#include "win32/resource_ids.h"
#include "win32/text.h"

namespace pellrun::win32 {

namespace {

std::wstring ControlText(HWND control) {
    std::wstring text(static_cast<size_t>(GetWindowTextLengthW(control)) + 1, L'\0');
    text.resize(
        static_cast<size_t>(GetWindowTextW(control, text.data(), static_cast<int>(text.size()))));
    return text;
}

}  // namespace

CPlayTestDlg::CPlayTestDlg(CModuleExchanges& module, int address)
    : module_(module), model_(address) {}

CPlayTestDlg::~CPlayTestDlg() {
    if (window_ != nullptr && IsWindow(window_)) DestroyWindow(window_);
}

int CPlayTestDlg::RunModal(HWND owner) {
    modal_ = true;
    return static_cast<int>(DialogBoxParamW(GetModuleHandleW(nullptr),
                                            MAKEINTRESOURCEW(IDD_PLAY_TEST), owner, Procedure,
                                            reinterpret_cast<LPARAM>(this)));
}

HWND CPlayTestDlg::Create(HWND owner) {
    modal_ = false;
    CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_PLAY_TEST), owner, Procedure,
                       reinterpret_cast<LPARAM>(this));
    return window_;
}

INT_PTR CALLBACK CPlayTestDlg::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        auto* self = reinterpret_cast<CPlayTestDlg*>(lParam);
        SetWindowLongPtrW(window, DWLP_USER, lParam);
        self->window_ = window;
        self->ShowSegment();
        return TRUE;
    }
    auto* self = reinterpret_cast<CPlayTestDlg*>(GetWindowLongPtrW(window, DWLP_USER));
    return self != nullptr ? self->Handle(message, wParam) : FALSE;
}

INT_PTR CPlayTestDlg::Handle(UINT message, WPARAM wParam) {
    switch (message) {
        case WM_COMMAND:
            switch (LOWORD(wParam)) {
                case IDC_PLAY_SEGMENT:
                    if (HIWORD(wParam) != EN_CHANGE) return FALSE;
                    OnSegmentChanged();
                    return TRUE;
                case IDC_PLAY_START:
                    OnPlay();
                    return TRUE;
                case IDC_PLAY_CLOSE:
                case IDCANCEL:
                    End(0);
                    return TRUE;
                default:
                    return FALSE;
            }
        case WM_NCDESTROY:
            window_ = nullptr;
            return FALSE;
        default:
            return FALSE;
    }
}

// Puts the number into the edit only when the edit shows something else, so that showing it
// sets off no further change.
void CPlayTestDlg::ShowSegment() {
    HWND edit = GetDlgItem(window_, IDC_PLAY_SEGMENT);
    const std::wstring text = Wide(model_.SegmentText());
    if (ControlText(edit) != text) SetWindowTextW(edit, text.c_str());
}

void CPlayTestDlg::OnSegmentChanged() {
    for (ui::Text told :
         model_.EditSegment(Utf8(ControlText(GetDlgItem(window_, IDC_PLAY_SEGMENT)))))
        Tell(told);
    ShowSegment();
}

void CPlayTestDlg::OnPlay() {
    if (const std::optional<ui::Text> prompt =
            model_.TakeSegment(Utf8(ControlText(GetDlgItem(window_, IDC_PLAY_SEGMENT)))))
        Tell(*prompt);
    const std::optional<PlayTestResult> result =
        module_.PlayTest(window_, model_.Address(), model_.Segment());
    if (!result) return;
    model_.ShowResult(*result);
    SetDlgItemTextW(window_, IDC_PLAY_SENT, Wide(model_.SentText()).c_str());
    SetDlgItemTextW(window_, IDC_PLAY_RECEIVED, Wide(model_.ReceivedText()).c_str());
    SetDlgItemTextW(window_, IDC_PLAY_ANSWER_MARK, Wide(model_.AnswerMark()).c_str());
}

void CPlayTestDlg::Tell(ui::Text text) {
    ShowMessage(window_, Wide(ui::TextOf(text)));
}

void CPlayTestDlg::End(int result) {
    ended_ = true;
    if (modal_)
        EndDialog(window_, result);
    else
        DestroyWindow(window_);
}

}  // namespace pellrun::win32
