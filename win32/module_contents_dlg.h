// CModuleContentsDlg: 模块内容 (template 162), what the connected module holds: its file table
// read when the dialog opens, a recording played on the module, the module compared with a
// folder, every recording exported as a WAV file. Each press goes to a ui::ModuleContentsRun,
// which runs its read on the window's module controller; the dialog draws the run's model.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>

#include "ui/module_contents_run.h"
#include "win32/dialog_base.h"
#include "win32/folder_browser.h"

namespace pellrun::win32 {

class CSoundPlayer;

class CModuleContentsDlg : public CDialogBase, private ui::ContentsView {
  public:
    // `chooseFolder` asks for the folder to compare with (opening in `recordingFolder`) or to
    // export into (opening where the last export went, remembered in `settingsPath`).
    // `player` (none: no 试听) plays a recording on the PC.
    CModuleContentsDlg(ui::ModuleController& module, int deviceId, FolderChooser chooseFolder,
                       std::filesystem::path recordingFolder, std::string settingsPath,
                       CSoundPlayer* player);
    ~CModuleContentsDlg() override;
    CModuleContentsDlg(const CModuleContentsDlg&) = delete;
    CModuleContentsDlg& operator=(const CModuleContentsDlg&) = delete;

    bool Busy() const { return run_.Busy(); }
    const ui::ModuleContentsModel& Model() const { return run_.Model(); }

  private:
    bool OnInitDialog() override;
    INT_PTR OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    // 关闭, Esc and the close box: what runs is stopped first.
    void OnCancel() override;
    void OnCompare();
    void OnExport();
    void OnPreviewEnded(WPARAM how);
    int SelectedNumber() const;
    void ShowTable();
    void ShowStatus();
    void UpdateButtons();

    // What the run asks of the dialog.
    void Redraw(bool rows) override;
    void ShowProgress(int percent) override;
    void Tell(const ui::Notice& notice) override;
    bool Ask(const std::string& question) override;
    ui::PlayStart Play(const std::filesystem::path& file) override;
    void StopPlaying() override;

    CSoundPlayer* player_;
    FolderChooser chooseFolder_;
    std::filesystem::path recordingFolder_;
    std::string settingsPath_;
    ui::ModuleContentsRun run_;
};

}  // namespace pellrun::win32
