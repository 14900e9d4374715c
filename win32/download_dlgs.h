// The two prompts around the window's download: CDownloadModeDlg (录音下载, template 148), asked
// before it starts, and CDownloadDoneDlg (下载完成, template 152), asked after each module. Each
// records its choice in its ui/ model and closes.
#pragma once

#include "ui/download_prompts.h"
#include "win32/win32_api.h"

namespace pellrun::win32 {

// A modal template dialog with a loop of its own, or without one for a caller that dispatches.
class CPromptDlg {
  public:
    virtual ~CPromptDlg();
    CPromptDlg(const CPromptDlg&) = delete;
    CPromptDlg& operator=(const CPromptDlg&) = delete;

    void RunModal(HWND owner);
    HWND Create(HWND owner);
    HWND Handle() const { return window_; }
    bool Ended() const { return ended_; }

  protected:
    explicit CPromptDlg(int templateId) : templateId_(templateId) {}
    virtual void OnInitDialog() = 0;
    // A command; true when handled. IDCANCEL (Esc, the close box) is handled here.
    virtual bool OnCommand(int id) = 0;
    virtual void OnCancel() = 0;
    void End();

    HWND window_ = nullptr;

  private:
    static INT_PTR CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    int templateId_;
    bool modal_ = false;
    bool ended_ = false;
};

class CDownloadModeDlg : public CPromptDlg {
  public:
    explicit CDownloadModeDlg(VerifyMode remembered);
    const ui::DownloadModeModel& Model() const { return model_; }

  private:
    void OnInitDialog() override;
    bool OnCommand(int id) override;
    void OnCancel() override { model_.Close(); }

    ui::DownloadModeModel model_;
};

class CDownloadDoneDlg : public CPromptDlg {
  public:
    explicit CDownloadDoneDlg(ui::CompletionPromptModel prompt);
    const ui::CompletionPromptModel& Model() const { return model_; }

  private:
    void OnInitDialog() override;
    bool OnCommand(int id) override;
    void OnCancel() override { model_.Close(); }

    ui::CompletionPromptModel model_;
};

}  // namespace pellrun::win32
