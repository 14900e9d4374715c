#include "win32/module_contents_dlg.h"

#include "core/settings/remembered_choices.h"
#include "win32/message_box.h"
#include "win32/resource_ids.h"
#include "win32/sound_player.h"
#include "win32/text.h"

namespace pellrun::win32 {

namespace {

constexpr int kColumnWidth = 64;  // pixels at 96 dpi

// Each shown column as wide as its title or its longest cell, never narrower than it was: at the
// width it opens with a format such as "11025 Hz 4 位 ADPCM" was cut to "11025 H...".
void WidenColumnsToCells(HWND list) {
    for (int column = 0; column < ui::kColumnCount; ++column) {
        const int was = ListView_GetColumnWidth(list, column);
        if (was == 0) continue;  // 与文件夹 before a comparison
        ListView_SetColumnWidth(list, column, LVSCW_AUTOSIZE_USEHEADER);
        if (ListView_GetColumnWidth(list, column) < was) ListView_SetColumnWidth(list, column, was);
    }
}

}  // namespace

CModuleContentsDlg::CModuleContentsDlg(ui::ModuleController& module, int deviceId,
                                       FolderChooser chooseFolder,
                                       std::filesystem::path recordingFolder,
                                       std::string settingsPath, CSoundPlayer* player)
    : CDialogBase(IDD_MODULE_CONTENTS),
      player_(player),
      chooseFolder_(std::move(chooseFolder)),
      recordingFolder_(std::move(recordingFolder)),
      settingsPath_(std::move(settingsPath)),
      run_(module, deviceId, *this, player != nullptr) {
    OnCommandId(IDC_CONTENTS_PLAY, [this] { run_.PlayOnModule(SelectedNumber()); });
    OnCommandId(IDC_CONTENTS_COMPARE, [this] { OnCompare(); });
    OnCommandId(IDC_CONTENTS_EXPORT, [this] { OnExport(); });
    OnCommandId(IDC_CONTENTS_PREVIEW, [this] { run_.Preview(SelectedNumber()); });
    OnCommandId(IDC_CONTENTS_STOP, [this] { run_.Stop(); });
    OnCommandId(IDC_CONTENTS_CLOSE, [this] { OnCancel(); });
}

CModuleContentsDlg::~CModuleContentsDlg() {
    if (run_.Previewing()) player_->Close();
}

INT_PTR CModuleContentsDlg::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_NOTIFY: {
            const auto* notice = reinterpret_cast<const NMHDR*>(lParam);
            if (notice->idFrom == IDC_CONTENTS_LIST && notice->code == LVN_ITEMCHANGED)
                UpdateButtons();
            return FALSE;
        }
        case MM_MCINOTIFY:
            OnPreviewEnded(wParam);
            return TRUE;
        default:
            return FALSE;
    }
}

bool CModuleContentsDlg::OnInitDialog() {
    HWND list = Item(IDC_CONTENTS_LIST);
    ListView_SetExtendedListViewStyle(list, LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
    HDC dc = GetDC(window_);
    const int width = MulDiv(kColumnWidth, GetDeviceCaps(dc, LOGPIXELSX), 96);
    ReleaseDC(window_, dc);
    for (int i = 0; i < ui::kColumnCount; ++i) {
        std::wstring title = Wide(ui::kContentsHeaders[static_cast<size_t>(i)]);
        LVCOLUMNW column{};
        column.mask = LVCF_TEXT | LVCF_WIDTH;
        column.cx = i == ui::kCompared ? 0 : width;  // until a comparison has been made
        column.pszText = title.data();
        ListView_InsertColumn(list, i, &column);
    }
    SendMessageW(Item(IDC_CONTENTS_PROGRESS), PBM_SETRANGE32, 0, 100);
    run_.ReadTable();
    return true;
}

// Every recording of the table written as a WAV file into the chosen folder.
void CModuleContentsDlg::OnExport() {
    const std::optional<std::filesystem::path> folder =
        chooseFolder_(window_, Wide(ReadRememberedText(settingsPath_, ui::kExportFolderKey)));
    if (!folder) return;
    static_cast<void>(
        WriteRememberedText(settingsPath_, ui::kExportFolderKey, Utf8(folder->wstring())));
    run_.Export(*folder);
}

void CModuleContentsDlg::OnCompare() {
    const std::optional<std::filesystem::path> folder = chooseFolder_(window_, recordingFolder_);
    if (folder) run_.Compare(*folder);
}

void CModuleContentsDlg::Redraw(bool rows) {
    if (rows) ShowTable();
    ShowStatus();
    UpdateButtons();
}

void CModuleContentsDlg::ShowProgress(int percent) {
    if (window_ != nullptr)
        SendDlgItemMessageW(window_, IDC_CONTENTS_PROGRESS, PBM_SETPOS,
                            static_cast<WPARAM>(percent), 0);
}

void CModuleContentsDlg::Tell(const ui::Notice& notice) {
    ShowMessage(window_, notice);
}

bool CModuleContentsDlg::Ask(const std::string& question) {
    return Say(Wide(question), MB_OKCANCEL | MB_ICONQUESTION) == IDOK;
}

// A device that cannot play has its error shown by the player.
ui::PlayStart CModuleContentsDlg::Play(const std::filesystem::path& file) {
    return {player_->Play(window_, file) == 0, {}};
}

void CModuleContentsDlg::StopPlaying() {
    player_->Close();
}

// 试听's playback has ended (MM_MCINOTIFY); MCI tells no reason with its notice.
void CModuleContentsDlg::OnPreviewEnded(WPARAM how) {
    if (how != MCI_NOTIFY_ABORTED) run_.PlaybackEnded(how != MCI_NOTIFY_SUCCESSFUL, {});
}
int CModuleContentsDlg::SelectedNumber() const {
    const int row = ListView_GetNextItem(Item(IDC_CONTENTS_LIST), -1, LVNI_SELECTED);
    if (row < 0 || row >= static_cast<int>(Model().Rows().size())) return 0;
    return Model().Rows()[static_cast<size_t>(row)].number;
}

void CModuleContentsDlg::ShowTable() {
    HWND list = Item(IDC_CONTENTS_LIST);
    ListView_DeleteAllItems(list);
    for (size_t row = 0; row < Model().Rows().size(); ++row) {
        const ui::ContentsRow& cells = Model().Rows()[row];
        std::wstring first = Wide(cells.cells[0]);
        LVITEMW item{};
        item.mask = LVIF_TEXT;
        item.iItem = static_cast<int>(row);
        item.pszText = first.data();
        const int shown = ListView_InsertItem(list, &item);
        for (int column = 1; column < ui::kColumnCount; ++column) {
            std::wstring text = Wide(cells.cells[static_cast<size_t>(column)]);
            ListView_SetItemText(list, shown, column, text.data());
        }
    }
    if (Model().ComparedShown() && ListView_GetColumnWidth(list, ui::kCompared) == 0)
        ListView_SetColumnWidth(list, ui::kCompared, ListView_GetColumnWidth(list, 0) * 2);
    WidenColumnsToCells(list);
}

void CModuleContentsDlg::ShowStatus() {
    SetDlgItemTextW(window_, IDC_CONTENTS_STATUS, Wide(Model().Status()).c_str());
}

void CModuleContentsDlg::UpdateButtons() {
    const ui::ContentsButtons buttons = run_.Buttons(SelectedNumber());
    EnableWindow(Item(IDC_CONTENTS_PREVIEW), buttons.preview);
    EnableWindow(Item(IDC_CONTENTS_PLAY), buttons.playOnModule);
    EnableWindow(Item(IDC_CONTENTS_COMPARE), buttons.compare);
    EnableWindow(Item(IDC_CONTENTS_EXPORT), buttons.exportAll);
    EnableWindow(Item(IDC_CONTENTS_STOP), buttons.stop);
}

void CModuleContentsDlg::OnCancel() {
    run_.Stop();
    End(0);
}

}  // namespace pellrun::win32
