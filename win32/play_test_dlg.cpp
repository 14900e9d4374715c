#include "win32/play_test_dlg.h"

#include "win32/resource_ids.h"
#include "win32/text.h"

namespace pellrun::win32 {

CPlayTestDlg::CPlayTestDlg(CModuleExchanges& module, int address)
    : CDialogBase(IDD_PLAY_TEST), module_(module), model_(address) {
    OnCommandId(IDC_PLAY_START, [this] { OnPlay(); });
    OnCommandId(IDC_PLAY_CLOSE, [this] { End(0); });
}

bool CPlayTestDlg::OnInitDialog() {
    ShowSegment();
    return true;
}

bool CPlayTestDlg::OnCommand(int id, int code) {
    if (id != IDC_PLAY_SEGMENT || code != EN_CHANGE) return false;
    OnSegmentChanged();
    return true;
}

// Puts the number into the edit only when the edit shows something else, so that showing it
// sets off no further change.
void CPlayTestDlg::ShowSegment() {
    const std::wstring text = Wide(model_.SegmentText());
    if (ItemText(IDC_PLAY_SEGMENT) != text) SetWindowTextW(Item(IDC_PLAY_SEGMENT), text.c_str());
}

void CPlayTestDlg::OnSegmentChanged() {
    for (ui::Text told : model_.EditSegment(Utf8(ItemText(IDC_PLAY_SEGMENT))))
        Tell(told);
    ShowSegment();
}

void CPlayTestDlg::OnPlay() {
    if (const std::optional<ui::Text> prompt = model_.TakeSegment(Utf8(ItemText(IDC_PLAY_SEGMENT))))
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
    Say(Wide(ui::TextOf(text)));
}

}  // namespace pellrun::win32
