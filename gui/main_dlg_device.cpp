// The main window's device commands: connect and disconnect, download and its stop, the preview
// player's report and the play test.
#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QThread>

#include "core/download/station.h"
#ifdef PELLRUN_HAS_RECORD
#include "core/record/batch_progress.h"
#include "gui/window_record.h"
#endif
#include "core/link/connection.h"
#include "core/link/serial_port.h"
#include "gui/bench_entry_view.h"
#include "gui/connect_dlg.h"
#include "gui/controls/list_ctrl_cl.h"
#include "gui/dialog_controls.h"
#include "gui/download_mode_dlg.h"
#include "gui/download_preflight.h"
#include "gui/factory_download_dlg.h"
#include "gui/main_dlg.h"
#include "gui/message_box.h"
#include "gui/paths.h"
#include "gui/play_test_dlg.h"
#include "gui/rec_app.h"
#include "gui/sound_player.h"
#include "gui/window_download_front.h"
#include "gui/window_exchanges.h"
#include "gui/window_thread.h"

namespace pellrun::gui {

namespace {

// The toolbar buttons that follow the connection.
constexpr int kConnectionButtons[] = {kCmdDownload, kCmdDownloadStop, kCmdPlayTest, kCmdDeviceSet};

// Serves the window's events while the window thread waits for the worker.
void DispatchWindowEvents() {
    // Handles what is pending and returns without waiting, so it is meant to be called repeatedly.
    // Clicks are served too, so a command can start while a stop is still waiting; OnDownload
    // checks for that.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

}  // namespace

struct CMainDlg::DeviceParts {
    explicit DeviceParts(CMainDlg& window)
        : front(window, player),
          station(front),
          module(station.Port(), [&window] { return window.Model().NoHandshake(); }) {}

    CSoundPlayer player;
    WindowDownloadFront front;
    pellrun::Station station;
    WindowExchanges module;
#ifdef PELLRUN_HAS_RECORD
    std::unique_ptr<WindowRecord> record;
    std::unique_ptr<pellrun::StationObserver> recorded;  // the front, through the record
#endif
};

// The struct is complete only in this source file, so the deletion has to happen here. The front
// is shut down first, then the worker is stopped while window events are still served, and only
// then do the player and the objects the worker uses go away.
void CMainDlg::DevicePartsDeleter::operator()(DeviceParts* parts) const {
    parts->front.Shutdown();
    parts->station.StopDownloadThread(DispatchWindowEvents);
    parts->player.Close();
    delete parts;
}

void CMainDlg::AttachBenchEntry() {
    const QString settings =
        CRecApp::Instance() != nullptr ? CRecApp::Instance()->SettingsPath() : QString();
    CBenchEntryView& bench =
        CBenchEntryView::AttachTo(*this, QFile::encodeName(settings).toStdString());
#ifdef PELLRUN_HAS_RECORD
    if (settings.isEmpty()) return;
    // Asked when the batch changes, a module ends or a serial is scanned; answered on the
    // record's own thread and carried back to the window.
    CBenchEntryView* view = &bench;
    bench.SetQueries(
        {[this, view](const std::string& batch) {
             DownloadRecord().Ask([view, batch](pellrun::ProductionRecord& record) {
                 std::string error;
                 const std::optional<std::int64_t> done =
                     pellrun::DoneInBatch(record, batch, error);
                 PostToWindow(view,
                              [view, batch, done] { view->Model().BatchCounted(batch, done); });
             });
         },
         [this, view](const std::string& batch, const std::string& serial) {
             DownloadRecord().Ask([view, batch, serial](pellrun::ProductionRecord& record) {
                 std::string error;
                 const auto before = pellrun::SerialWrittenBefore(record, batch, serial, error);
                 const std::optional<std::int64_t> row =
                     before ? std::optional<std::int64_t>(before->id) : std::nullopt;
                 PostToWindow(view, [view, batch, serial, row] {
                     view->Model().SerialLookedUp(batch, serial, row);
                 });
             });
         }});
#else
    (void)bench;
#endif
}

#ifdef PELLRUN_HAS_RECORD
WindowRecord& CMainDlg::DownloadRecord() {
    DeviceParts& device = Device();
    if (!device.record)
        device.record = std::make_unique<WindowRecord>(
            this, CRecApp::Instance() != nullptr ? CRecApp::Instance()->SettingsPath() : QString());
    return *device.record;
}
#endif

// Builds the parts on first use, so Port(), Module(), DownloadStation() and SoundPlayer() create
// them as well. Code that only wants to know whether something runs tests device_ instead, as
// HasWorker() does. The references handed out are valid as long as the parts are.
CMainDlg::DeviceParts& CMainDlg::Device() {
    if (!device_) {
        device_.reset(new DeviceParts(*this));
        // Made once, together with the parts; a second connection would report each end twice.
        connect(&device_->player, &CSoundPlayer::MciNotify, this, &CMainDlg::OnMciNotify);
    }
    return *device_;
}

pellrun::SerialPort& CMainDlg::Port() {
    return Device().station.Port();
}

WindowExchanges& CMainDlg::Module() {
    return Device().module;
}

pellrun::Station& CMainDlg::DownloadStation() {
    return Device().station;
}

WindowDownloadFront& CMainDlg::DownloadFrontOfWindow() {
    return Device().front;
}

CSoundPlayer& CMainDlg::SoundPlayer() {
    return Device().player;
}

// False before the parts exist, and asking does not create them.
bool CMainDlg::HasWorker() const {
    return device_ && device_->station.WorkerExists();
}

void CMainDlg::OnDeviceConnect() {
    if (Refused(ui::Command::DeviceConnect)) return;
    if (Connecting()) {
        CancelConnecting();
        return;
    }
    if (Connected()) {
        if (!AskOkCancel(this, OperatorText(ui::Text::DisconnectQuestion),
                         OperatorText(ui::Text::DisconnectCaption))) {
            return;
        }
        Port().CloseComPort();
        SetDisconnected(QString());
        HandshakeLabel()->hide();
        return;
    }

    ConnectWithDialog();
}

// The connect dialog, then the port and the handshake on the module controller's thread: the
// window keeps answering (about 2.5 s on a silent line) and "取消连接" gives up. After a failure
// the dialog comes back (with the port and options as confirmed, which it remembers) so the port
// can be corrected; 取消 ends the command.
void CMainDlg::ConnectWithDialog() {
    CConnectDlg dialog(this);
    if (dialog.exec() != 1) return;
    StartConnecting(dialog.Request());
}

void CMainDlg::StartConnecting(const ui::ConnectRequest& request) {
    const bool started = Module().Controller().Connect(
        request,
        [this, request](const ui::ConnectOutcome& outcome) { FinishConnecting(outcome, request); });
    if (started) model_.BeginConnecting();
}

void CMainDlg::FinishConnecting(const ui::ConnectOutcome& outcome,
                                const ui::ConnectRequest& request) {
    const pellrun::Connection& connection = outcome.connection;
    if (outcome.cancelled) Port().CloseComPort();
    const std::string why =
        model_.EndConnecting(connection, request.portName, request.noHandshake, outcome.cancelled);
    for (const ui::Text message : outcome.messages)
        ShowMessage(this, message);
    emit ConnectEnded();
    if (outcome.cancelled || why.empty()) return;
    ShowMessage(this, ui::Notice::Warn(why));
    ConnectWithDialog();
}

// The handshake's waits end at once; the port is closed and nothing is shown.
void CMainDlg::CancelConnecting() {
    Module().Controller().Stop();
    model_.BeginCancelling();
}

void CMainDlg::WaitForConnecting() {
    if (!Connecting()) return;
    CancelConnecting();
    QEventLoop loop;
    connect(this, &CMainDlg::ConnectEnded, &loop, &QEventLoop::quit);
    if (Connecting()) loop.exec();
}

// The status, the connect button and the buttons that need a module always say the same thing
// as the connected flag.
void CMainDlg::ShowConnection() {
    PushMembersToControls();
    StatusLabel()->setToolTip(QString::fromStdString(model_.StatusTip()));
    SetToolbarButtonText(0, QString::fromStdString(model_.ConnectButtonText()));
    for (int command : kConnectionButtons)
        EnableToolbarButton(command, model_.ModuleCommandsEnabled());
    EnableModuleContents(model_.ModuleCommandsEnabled());
}

void CMainDlg::SetDisconnected(const QString& reason) {
    model_.SetDisconnected(reason.toStdString());
}

void CMainDlg::OnDownload() {
    // A stop or "退出" that waits for the worker to end is refused silently.
    if (Refused(ui::Command::Download)) return;
    DeviceParts& device = Device();
    // Before the first frame: a folder the module cannot take is refused, and files that cannot
    // be written are listed once. A running worker goes on with the plan it has.
    bool skipRefused = false;
    // An open job sets up its folder, content, verification and settings; a job whose folder
    // changed runs nothing.
    pellrun::DownloadJob job;
    const bool fromJob = JobOpen();
    if (!HasWorker() && fromJob && !PrepareJobDownload(job)) return;
    if (!HasWorker()) {
        const pellrun::DownloadPreflight preflight =
            pellrun::PreflightDownload(ListedFiles(), false);
        const PreflightAnswer answer = ConfirmDownloadPlan(this, preflight);
#ifdef PELLRUN_HAS_AUDIO
        if (answer == PreflightAnswer::Convert) {
            ConvertForDownload(preflight.plan);
            return;
        }
#endif
        if (answer != PreflightAnswer::Download) {
            return;
        }
        skipRefused = preflight.refusal == pellrun::PlanRefusal::HasRefusedRows;
    }
    CDownloadModeDlg modeDialog(this, fromJob ? job.verify : RememberedVerifyMode());
    if (fromJob) HoldVerifyToJob(modeDialog);
    modeDialog.exec();
    const ui::DownloadModeModel& mode = modeDialog.Model();
    if (!mode.Chosen()) return;
    if (!fromJob && mode.VerifyToRemember()) RememberVerifyMode(mode.Verify());
    job.portPath = PortPath();
    job.baud = PortBaud();
    job.noHandshake = model_.NoHandshake();
    job.skipRefused = skipRefused;
    if (!fromJob) {
        job.folder = PathOf(RecordingFolder());
        job.files = ListedFiles();
        job.content = pellrun::ReadRunContent(job.files);
        job.verify = mode.Verify();
        job.configFrame = Module().RestoreFrame();
    }
#ifdef PELLRUN_HAS_RECORD
    // A running worker goes on with the record observer its run began with.
    if (!HasWorker()) {
        CBenchEntryView* bench = CBenchEntryView::Of(*this);
        device.recorded = DownloadRecord().Attach(
            device.front, job, {PortPath()}, JobOfRecord(),
            [bench](int) { return bench != nullptr ? bench->TakeSerial() : std::string(); });
        device.station.SetObserver(device.recorded
                                       ? *device.recorded
                                       : static_cast<pellrun::StationObserver&>(device.front));
    }
#endif
    if (!HasWorker()) device.front.BeginRun();
    device.station.Start(job, ui::WindowStationOptions(JobStationOptions()), mode.Preview());
}

void CMainDlg::OnDownloadStop() {
    StopDownloadThread();
}

void CMainDlg::StopDownloadThread() {
    if (!HasWorker()) {
        return;
    }
    DeviceParts& device = Device();
    // Serving events during the wait lets a call the worker has carried to the window finish;
    // otherwise each could wait for the other.
    device.station.StopDownloadThread(DispatchWindowEvents);
    // What the worker queued before it ended reaches the window now.
    QCoreApplication::sendPostedEvents(&device.front);
}

// A failed preview is passed on like a finished one; only an aborted one is not. The module
// contents dialog uses the same player, so the ends of its previews arrive here too.
void CMainDlg::OnMciNotify(CSoundPlayer::PlaybackEnd end) {
    if (end != CSoundPlayer::PlaybackEnd::Aborted) DownloadStation().PreviewEnded();
}

void CMainDlg::OnPlayTest() {
    if (Refused(ui::Command::PlayTest)) return;
    CPlayTestDlg dialog(Module(), CurrentDeviceId(), this);
    dialog.exec();
}

}  // namespace pellrun::gui
