// The window's download front: the station's events are carried to the window thread and turned
// into the list's progress, the handshake label, the counters and the operator's boxes. Calls
// that give an answer (the completion prompt, the preview) wait for it; the others are queued.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <atomic>
#include <functional>
#include <type_traits>

#include "core/download/station_events.h"
#include "ui/download_front_model.h"

namespace pellrun::gui {

class CDownloadDoneDlg;
class CMainDlg;
class CSoundPlayer;

class WindowDownloadFront : public QObject, public pellrun::StationObserver {
    Q_OBJECT
  public:
    WindowDownloadFront(CMainDlg& window, CSoundPlayer& player);

    void PhaseChanged(int station, pellrun::StationPhase phase) override;
    void VerifyProgress(int station, std::uint64_t done, std::uint64_t total) override;
    void ModuleStarted(int station, int module) override;
    void RowStarted(int station, int row) override;
    void RowProgress(int station, int row, std::uint64_t done, std::uint64_t total) override;
    void RowEnded(int station, int row) override;
    void ModuleEnded(int station, const pellrun::ModuleEnd& end) override;
    void PortFailed(int station, const pellrun::LinkResult& failure) override;
    void HandshakeRefused(int station) override;
    void FolderChanged(int station) override;
    bool ContinueWithNextModule(int station, int modulesDone) override;
    bool RewriteModuleHoldingFolder(int station) override;
    bool PlayPreview(int station, const std::filesystem::path& path) override;
    void ClosePreview(int station) override;

    // The list's selection mark: the row the worker is writing, -1 between rows.
    int SelectionMark() const { return model_.Selection(); }
    const ui::DownloadFrontModel& Model() const { return model_; }
    // A download starts (not a 继续下载 of the one running).
    void BeginRun() { model_.BeginRun(); }

    // The window is going away: prompts and messages still asked for are answered at once
    // ("结束下载", OK), and an open completion prompt is closed.
    void Shutdown();

  private:
    // Queues `work` for the window thread.
    void Post(std::function<void()> work);
    void Tell(const ui::DownloadNotice& notice);
    void Redraw(ui::FrontChange change, int row);

    CMainDlg& window_;
    CSoundPlayer& player_;
    ui::DownloadFrontModel model_;  // on the window thread
    QPointer<CDownloadDoneDlg> prompt_;
};

}  // namespace pellrun::gui
