// CModuleContentsDlg: 模块内容 (template 162), what the connected module holds: its file table
// read when the dialog opens, a recording played on the module, the module compared with a
// folder, every recording exported as a WAV file. The reads run on the window's module controller;
// what each comes to, and which buttons may be used, come from ui::ModuleContentsModel.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "ui/module_contents_model.h"
#include "ui/module_controller.h"
#include "win32/dialog_base.h"
#include "win32/folder_browser.h"

namespace pellrun::win32 {

class CSoundPlayer;

class CModuleContentsDlg : public CDialogBase {
  public:
    using Post = std::function<void(std::function<void()>)>;
    // `post` runs an event on the window thread; `chooseFolder` asks for the folder to compare
    // with (opening in `recordingFolder`) or to export into (opening where the last export went,
    // remembered in `settingsPath`).
    // `player` (none: no 试听) plays a recording on the PC.
    CModuleContentsDlg(ui::ModuleController& module, int deviceId, Post post,
                       FolderChooser chooseFolder, std::filesystem::path recordingFolder,
                       std::string settingsPath, CSoundPlayer* player);
    ~CModuleContentsDlg() override;
    CModuleContentsDlg(const CModuleContentsDlg&) = delete;
    CModuleContentsDlg& operator=(const CModuleContentsDlg&) = delete;

    bool Busy() const { return busy_; }
    const ui::ModuleContentsModel& Model() const { return model_; }

  private:
    bool OnInitDialog() override;
    INT_PTR OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    // 关闭, Esc and the close box: what runs is stopped first.
    void OnCancel() override;
    void ReadTable();
    void OnPlayOnModule();
    void OnCompare();
    void OnExport();
    void OnPreview();
    void OnPreviewEnded(WPARAM how);
    void OnStop();
    template <typename Value>
    bool RunJob(std::function<Value(SerialPort&, const std::atomic<int>&)> work,
                std::function<void(const Value&)> done);
    FlashReadOptions ReadOptions(const std::atomic<int>& stop) const;
    int SelectedNumber() const;
    void ShowTable();
    void ShowStatus();
    void UpdateButtons();

    ui::ModuleController& module_;
    int deviceId_;
    CSoundPlayer* player_;
    std::filesystem::path previewFolder_;  // made at the first 试听, removed with the dialog
    bool previewing_ = false;              // the PC plays a recording of this module
    Post post_;
    FolderChooser chooseFolder_;
    std::filesystem::path recordingFolder_;
    std::string settingsPath_;
    ui::ModuleContentsModel model_;
    std::shared_ptr<CModuleContentsDlg*> self_;  // what the reads post back finds the dialog by
    bool busy_ = false;
};

}  // namespace pellrun::win32
