// CDownloadFront: the window's download front. The station's events come on its worker's thread
// and are carried to the window thread, where they become the list's progress column, the
// handshake label, the counter and the operator's boxes. The calls that need an answer (the
// completion prompt, the preview player) wait for the window thread to give it.
#pragma once

#include <atomic>
#include <functional>
#include <future>
#include <memory>

#include "core/download/station_events.h"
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
    void RowEnded(int station, int row) override;
    void ModuleEnded(int station, const ModuleEnd& end) override;
    void PortFailed(int station, const LinkResult& failure) override;
    void HandshakeRefused(int station) override;
    void FolderChanged(int station) override;
    bool ContinueWithNextModule(int station, int modulesDone) override;
    bool PlayPreview(int station, const std::filesystem::path& path) override;
    void ClosePreview(int station) override;

    // The window is going away: questions still to come are answered at once ("结束下载").
    void Shutdown() { shuttingDown_.store(true); }

  private:
    // Runs `work` on the window thread and waits for its value; a call the window never runs
    // (it is gone) gives the value's default.
    template <typename Value>
    Value CallOnWindow(std::function<Value()> work);
    void Tell(const std::string& text, UINT icon);

    CMainDlg& window_;
    CSoundPlayer& player_;
    Post post_;
    ModuleEnd lastEnd_;  // the last module's end, for the completion prompt
    std::atomic<bool> shuttingDown_{false};
};

}  // namespace pellrun::win32
