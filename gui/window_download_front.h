// The window's download front: every call of the worker is carried to the window thread. Calls
// that give an answer (the list, a message, the completion prompt, the preview) wait for it;
// the others are queued. Called on the window thread itself, each runs at once.
#pragma once

#include <QObject>
#include <QPointer>
#include <atomic>
#include <functional>
#include <string>
#include <type_traits>

#include "core/download/download_front.h"

namespace pellrun::gui {

class CDownloadDoneDlg;
class CMainDlg;
class CSoundPlayer;

class WindowDownloadFront : public QObject, public pellrun::DownloadFront {
    Q_OBJECT
  public:
    WindowDownloadFront(CMainDlg& window, CSoundPlayer& player);

    void SetRowProgress(int row, const std::string& text) override;
    void SelectRow(int row) override;
    void DeselectRow(int row) override;
    void ShowHandshakeText(const std::string& text) override;
    void ShowMessage(const std::string& text) override;
    void ConnectionLost() override;
    void CountPassCompleted() override;
    int RunCompletionPrompt() override;
    bool PlayPreview(const std::filesystem::path& path) override;
    void ClosePreview() override;

    // The list's selection mark: the row the worker is writing, -1 between rows.
    int SelectionMark() const { return selectionMark_; }

    // The window is going away: prompts and messages still asked for are answered at once
    // ("结束下载", OK), and an open completion prompt is closed.
    void Shutdown();

  private:
    // Runs `work` on the window thread and returns its result.
    template <typename Work>
    auto OnWindowThread(Work work) -> std::invoke_result_t<Work>;
    void Post(std::function<void()> work);

    CMainDlg& window_;
    CSoundPlayer& player_;
    int selectionMark_ = -1;
    std::atomic<bool> shuttingDown_{false};
    QPointer<CDownloadDoneDlg> prompt_;
};

}  // namespace pellrun::gui
