// The two prompts around the window's download: CDownloadModeDlg (录音下载, template 148), asked
// before it starts, and CDownloadDoneDlg (下载完成, template 152), asked after each module. Each
// records its choice in its ui/ model and closes.
#pragma once

#include "ui/download_prompts.h"
#include "win32/dialog_base.h"

namespace pellrun::win32 {

class CDownloadModeDlg : public CDialogBase {
  public:
    explicit CDownloadModeDlg(VerifyMode remembered);
    const ui::DownloadModeModel& Model() const { return model_; }
    // The verification is a production job's: shown, not to be changed.
    void HoldVerify() { verifyHeld_ = true; }

  private:
    bool OnInitDialog() override;
    bool OnCommand(int id, int code) override;
    // Esc and the close box: no choice.
    void OnCancel() override {
        model_.Close();
        End(0);
    }

    ui::DownloadModeModel model_;
    bool verifyHeld_ = false;
};

class CDownloadDoneDlg : public CDialogBase {
  public:
    explicit CDownloadDoneDlg(ui::CompletionPromptModel prompt);
    const ui::CompletionPromptModel& Model() const { return model_; }

  private:
    bool OnInitDialog() override;
    bool OnCommand(int id, int code) override;
    // Esc and the close box: no choice.
    void OnCancel() override {
        model_.Close();
        End(0);
    }

    ui::CompletionPromptModel model_;
};

}  // namespace pellrun::win32
