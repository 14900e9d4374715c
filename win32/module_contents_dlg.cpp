#include "win32/module_contents_dlg.h"

#include "core/config/play_test.h"
#include "core/download/download_job.h"
#include "core/download/folder_listing.h"
#include "core/download/module_reader.h"
#include "core/download/wav_writer.h"
#include "core/settings/remembered_choices.h"
#include "ui/operator_texts.h"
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

CModuleContentsDlg::CModuleContentsDlg(ui::ModuleController& module, int deviceId, Post post,
                                       FolderChooser chooseFolder,
                                       std::filesystem::path recordingFolder,
                                       std::string settingsPath, CSoundPlayer* player)
    : CDialogBase(IDD_MODULE_CONTENTS),
      module_(module),
      deviceId_(deviceId),
      player_(player),
      post_(std::move(post)),
      chooseFolder_(std::move(chooseFolder)),
      recordingFolder_(std::move(recordingFolder)),
      settingsPath_(std::move(settingsPath)),
      self_(std::make_shared<CModuleContentsDlg*>(this)) {
    OnCommandId(IDC_CONTENTS_PLAY, [this] { OnPlayOnModule(); });
    OnCommandId(IDC_CONTENTS_COMPARE, [this] { OnCompare(); });
    OnCommandId(IDC_CONTENTS_EXPORT, [this] { OnExport(); });
    OnCommandId(IDC_CONTENTS_PREVIEW, [this] { OnPreview(); });
    OnCommandId(IDC_CONTENTS_STOP, [this] { OnStop(); });
    OnCommandId(IDC_CONTENTS_CLOSE, [this] { OnCancel(); });
}

// What a read still reports is dropped with this dialog.
CModuleContentsDlg::~CModuleContentsDlg() {
    *self_ = nullptr;
    if (busy_) module_.Stop();
    if (previewing_) player_->Close();
    if (!previewFolder_.empty()) {
        std::error_code ignored;  // a file still held by the player stays in the temp folder
        std::filesystem::remove_all(previewFolder_, ignored);
    }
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
    ReadTable();
    return true;
}

FlashReadOptions CModuleContentsDlg::ReadOptions(const std::atomic<int>& stop) const {
    FlashReadOptions options;
    options.stop = &stop;
    // Runs on the controller's thread: it reaches the bar only through what it posts.
    options.progress = [post = post_, self = self_](std::uint32_t done, std::uint32_t total) {
        const int percent = total ? static_cast<int>(std::uint64_t{done} * 100 / total) : 100;
        post([self, percent] {
            if (*self != nullptr && (*self)->window_ != nullptr)
                SendDlgItemMessageW((*self)->window_, IDC_CONTENTS_PROGRESS, PBM_SETPOS,
                                    static_cast<WPARAM>(percent), 0);
        });
    };
    return options;
}

template <typename Value>
bool CModuleContentsDlg::RunJob(std::function<Value(SerialPort&, const std::atomic<int>&)> work,
                                std::function<void(const Value&)> done) {
    if (busy_) return false;
    const bool started = module_.Run<Value>(
        std::move(work), [self = self_, done = std::move(done)](const ui::Exchanged<Value>& end) {
            CModuleContentsDlg* dialog = *self;
            if (dialog == nullptr) return;
            dialog->busy_ = false;
            if (end.lineBusy)
                dialog->Say(Wide(ui::TextOf(ui::Text::DownloadBusy)));
            else
                done(end.value);
            dialog->ShowStatus();
            dialog->UpdateButtons();
        });
    if (!started) return false;
    busy_ = true;
    ShowStatus();
    UpdateButtons();
    return true;
}

void CModuleContentsDlg::ReadTable() {
    model_.BeginTableRead();
    RunJob<TableRead>(
        [this](SerialPort& port, const std::atomic<int>& stop) {
            return ReadModuleTable(port, ReadOptions(stop));
        },
        [this](const TableRead& read) {
            model_.ShowTableRead(read);
            ShowTable();
        });
}

void CModuleContentsDlg::OnPlayOnModule() {
    const int number = SelectedNumber();
    if (number <= 0) return;
    const int address = deviceId_;
    RunJob<PlayTestResult>(
        [address, number](SerialPort& port, const std::atomic<int>&) {
            return RunPlayTest(port, address, number);
        },
        [this, number](const PlayTestResult& result) { model_.ShowPlay(number, result); });
}

// Every recording of the table written as a WAV file into the chosen folder.
void CModuleContentsDlg::OnExport() {
    if (busy_) return;
    const std::optional<std::filesystem::path> folder =
        chooseFolder_(window_, Wide(ReadRememberedText(settingsPath_, ui::kExportFolderKey)));
    if (!folder) return;
    static_cast<void>(
        WriteRememberedText(settingsPath_, ui::kExportFolderKey, Utf8(folder->wstring())));
    model_.BeginExport();
    RunJob<ExtractResult>(
        [this, table = model_.Table(), out = *folder](SerialPort& port,
                                                      const std::atomic<int>& stop) {
            return ExtractRecordings(port, table, out, ReadOptions(stop));
        },
        [this, shown = Utf8(folder->wstring())](const ExtractResult& result) {
            model_.ShowExport(result, shown);
        });
}

// The folder as a download would lay it out, compared with what the module holds.
void CModuleContentsDlg::OnCompare() {
    if (busy_) return;
    const std::optional<std::filesystem::path> folder = chooseFolder_(window_, recordingFolder_);
    if (!folder) return;
    const std::vector<ListedFile> files = ScanFolder(*folder);
    DownloadPreflight preflight = PreflightDownload(files, false);
    if (preflight.refusal == PlanRefusal::HasRefusedRows) {
        if (Say(Wide(ui::SkipRefusedQuestion(preflight.text)), MB_OKCANCEL | MB_ICONQUESTION) !=
            IDOK)
            return;
        preflight = PreflightDownload(files, true);
    }
    if (preflight.refusal != PlanRefusal::None) {
        Say(Wide(preflight.text));
        return;
    }
    auto plan = std::make_shared<const LayoutPlan>(std::move(preflight.plan));
    model_.BeginComparison();
    RunJob<FolderComparison>(
        [this, plan](SerialPort& port, const std::atomic<int>& stop) {
            return CompareWithPlan(port, *plan, VerifyMode::Full, ReadOptions(stop));
        },
        [this, plan](const FolderComparison& comparison) {
            const ui::ContentsNotice notice = model_.ShowComparison(*plan, comparison);
            ShowTable();
            ShowStatus();
            if (notice != ui::ContentsNotice::None)
                Say(Wide(model_.Status()),
                    MB_OK | (notice == ui::ContentsNotice::Information ? MB_ICONINFORMATION
                                                                       : MB_ICONWARNING));
        });
}

void CModuleContentsDlg::OnStop() {
    if (busy_) module_.Stop();
    if (!previewing_) return;
    previewing_ = false;
    player_->Close();
    model_.ShowPreviewStopped();
    ShowStatus();
    UpdateButtons();
}

// 试听: the selected recording read from the module into a WAV file of a temp folder of this
// dialog's own, then played on the PC; its end comes as MM_MCINOTIFY.
void CModuleContentsDlg::OnPreview() {
    const int number = SelectedNumber();
    const TableEntry* entry = model_.Entry(number);
    if (entry == nullptr || player_ == nullptr || busy_) return;
    if (previewFolder_.empty()) {
        wchar_t temp[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, temp);
        const std::filesystem::path folder =
            std::filesystem::path(temp) /
            (L"pellrun-preview-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
             std::to_wstring(reinterpret_cast<uintptr_t>(this)));
        std::error_code error;
        std::filesystem::create_directories(folder, error);
        if (error) {
            model_.SetStatus("无法建立临时文件夹");
            ShowStatus();
            return;
        }
        previewFolder_ = folder;
    }
    if (previewing_) {
        previewing_ = false;
        player_->Close();
    }
    const std::filesystem::path path = previewFolder_ / RecordingFileName(number);
    struct Preview {
        FlashReadResult read;
        std::string fileError;
    };
    RunJob<Preview>(
        [this, recording = *entry, path](SerialPort& port, const std::atomic<int>& stop) {
            Preview preview;
            preview.read = ReadRecording(port, recording, ReadOptions(stop));
            if (preview.read.link)
                preview.fileError = WriteWavFile(path, recording.formatCode, preview.read.bytes);
            return preview;
        },
        [this, number, path](const Preview& preview) {
            model_.ShowPreviewRead(number, preview.read, preview.fileError);
            if (!preview.read.link || !preview.fileError.empty()) return;
            // A device that cannot play has its error shown by the player.
            previewing_ = player_->Play(window_, path) == 0;
        });
}

void CModuleContentsDlg::OnPreviewEnded(WPARAM how) {
    if (!previewing_) return;
    previewing_ = false;
    if (how == MCI_NOTIFY_ABORTED) return;
    const bool failed = how != MCI_NOTIFY_SUCCESSFUL;
    if (failed) player_->Close();
    model_.ShowPreviewEnd(failed, {});  // MCI tells no reason with its notice
    ShowStatus();
    UpdateButtons();
}

int CModuleContentsDlg::SelectedNumber() const {
    const int row = ListView_GetNextItem(Item(IDC_CONTENTS_LIST), -1, LVNI_SELECTED);
    if (row < 0 || row >= static_cast<int>(model_.Rows().size())) return 0;
    return model_.Rows()[static_cast<size_t>(row)].number;
}

void CModuleContentsDlg::ShowTable() {
    HWND list = Item(IDC_CONTENTS_LIST);
    ListView_DeleteAllItems(list);
    for (size_t row = 0; row < model_.Rows().size(); ++row) {
        const ui::ContentsRow& cells = model_.Rows()[row];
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
    if (model_.ComparedShown() && ListView_GetColumnWidth(list, ui::kCompared) == 0)
        ListView_SetColumnWidth(list, ui::kCompared, ListView_GetColumnWidth(list, 0) * 2);
    WidenColumnsToCells(list);
}

void CModuleContentsDlg::ShowStatus() {
    SetDlgItemTextW(window_, IDC_CONTENTS_STATUS, Wide(model_.Status()).c_str());
}

void CModuleContentsDlg::UpdateButtons() {
    const ui::ContentsButtons buttons = model_.Buttons(SelectedNumber(), busy_, previewing_);
    EnableWindow(Item(IDC_CONTENTS_PREVIEW), buttons.preview);
    EnableWindow(Item(IDC_CONTENTS_PLAY), buttons.playOnModule);
    EnableWindow(Item(IDC_CONTENTS_COMPARE), buttons.compare);
    EnableWindow(Item(IDC_CONTENTS_EXPORT), buttons.exportAll);
    EnableWindow(Item(IDC_CONTENTS_STOP), buttons.stop);
}

void CModuleContentsDlg::OnCancel() {
    OnStop();
    End(0);
}

}  // namespace pellrun::win32
