// CDownloadFront: the window's download front. The station's events come on its worker's thread
// and are carried to the window thread into ui::DownloadFrontModel, from whose notices the list's
// progress column, the handshake label and the row being written are drawn; the counter and the
// operator's boxes follow what the model makes of each end. The calls that need an answer (the
// completion prompt, the preview player) wait for the window thread to give it.
#pragma once

#include <atomic>
#include <functional>
#include <future>
#include <memory>

#include "core/download/station_events.h"
#include "ui/download_front_model.h"
#include "win32/win32_api.h"

namespace pellrun::win32 {

class CMainDlg;
class CSoundPlayer;

class CDownloadFront : public StationObserver {
  public:
    // Runs an event on the window thread, or drops it once the window is gone.
    using Post = std::function<void(std::function<void()>)>;
    CDownloadFront(CMainDlg& window, CSoundPlayer& player, Post post);

    void PhaseChanged(int station, StationPhase phase) override;
    void ModuleStarted(int station, int module) override;
    void RowStarted(int station, int row) override;
    void RowProgress(int station, int row, std::uint64_t done, std::uint64_t total) override;
    void VerifyProgress(int station, std::uint64_t done, std::uint64_t total) override;
    void RowEnded(int station, int row) override;
    void ModuleEnded(int station, const ModuleEnd& end) override;
    void PortFailed(int station, const LinkResult& failure) override;
    void HandshakeRefused(int station) override;
    void FolderChanged(int station) override;
    bool ContinueWithNextModule(int station, int modulesDone) override;
    bool RewriteModuleHoldingFolder(int station) override;
    bool PlayPreview(int station, const std::filesystem::path& path) override;
    void ClosePreview(int station) override;

    // A new run begins (no worker yet): the preview is wanted again.
    void BeginRun() { model_.BeginRun(); }
    // The window is going away: questions still to come are answered at once ("结束下载").
    void Shutdown() { model_.Shutdown(); }
    const ui::DownloadFrontModel& Model() const { return model_; }

  private:
    // Runs `work` on the window thread and waits for its value; a call the window never runs
    // (it is gone) gives the value's default.
    template <typename Value>
    Value CallOnWindow(std::function<Value()> work);
    void Tell(const ui::DownloadNotice& notice);
    void Redraw(ui::FrontChange change, int row);

    CMainDlg& window_;
    CSoundPlayer& player_;
    Post post_;
    ui::DownloadFrontModel model_;  // on the window thread only
};

}  // namespace pellrun::win32
