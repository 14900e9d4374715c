// The main window's device commands: connect and disconnect, download and its stop, the preview
// player's report and the play test.
#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QThread>

#include "core/download/station.h"
#ifdef PELLRUN_HAS_RECORD
#include "gui/window_record.h"
#endif
#include "core/link/connection.h"
#include "core/link/serial_port.h"
#include "gui/connect_dlg.h"
#include "gui/controls/list_ctrl_cl.h"
#include "gui/dialog_controls.h"
#include "gui/download_mode_dlg.h"
#include "gui/download_preflight.h"
#include "gui/factory_download_dlg.h"
#include "gui/link_texts.h"
#include "gui/main_dlg.h"
#include "gui/message_box.h"
#include "gui/module_controller.h"
#include "gui/paths.h"
#include "gui/play_test_dlg.h"
#include "gui/rec_app.h"
#include "gui/sound_player.h"
#include "gui/window_download_front.h"
#include "gui/window_thread.h"

namespace pellrun::gui {

namespace {

constexpr const char* kDownloadBusyText = "正在下载，请先停止下载";
constexpr const char* kNotConnectedText = "未连接";
constexpr const char* kNotConnectedRefusal = "请先进行设备连接";
constexpr const char* kDisconnectQuestion = "是否断开连接？";
constexpr const char* kDisconnectCaption = "连接";
constexpr const char* kConnectText = "设备连接";
constexpr const char* kDisconnectText = "设备断开";
constexpr const char* kConnectingText = "正在连接…";
constexpr const char* kCancelConnectText = "取消连接";
constexpr const char* kCancellingText = "正在取消连接…";

// The toolbar buttons that follow the connection.
constexpr int kConnectionButtons[] = {kCmdDownload, kCmdDownloadStop, kCmdPlayTest, kCmdDeviceSet};

// Serves the window's events while the window thread waits for the worker.
void DispatchWindowEvents() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void SetNoHandshakeFlag(bool flag) {
    if (CRecApp::Instance() != nullptr) {
        CRecApp::Instance()->SetNoHandshake(flag);
    }
}

}  // namespace

struct CMainDlg::DeviceParts {
    explicit DeviceParts(CMainDlg& window)
        : front(window, player), station(front), module(station.Port()) {}

    CSoundPlayer player;
    WindowDownloadFront front;
    pellrun::Station station;
    ModuleController module;
#ifdef PELLRUN_HAS_RECORD
    std::unique_ptr<WindowRecord> record;
    std::unique_ptr<pellrun::StationObserver> recorded;  // the front, through the record
#endif
};

void CMainDlg::DevicePartsDeleter::operator()(DeviceParts* parts) const {
    parts->front.Shutdown();
    parts->station.StopDownloadThread(DispatchWindowEvents);
    parts->player.Close();
    delete parts;
}

CMainDlg::DeviceParts& CMainDlg::Device() {
    if (!device_) {
        device_.reset(new DeviceParts(*this));
        connect(&device_->player, &CSoundPlayer::MciNotify, this, &CMainDlg::OnMciNotify);
    }
    return *device_;
}

pellrun::SerialPort& CMainDlg::Port() {
    return Device().station.Port();
}

ModuleController& CMainDlg::Module() {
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

bool CMainDlg::HasWorker() const {
    return device_ && device_->station.WorkerExists();
}

void CMainDlg::CountCompletedModule() {
    SetPassCount(PassCount() + 1);
    SetCompletionCounter(CompletionCounter() + 1);
    UpdateCounterLabel();
    SaveCounter();
}

void CMainDlg::OnDeviceConnect() {
    if (HasWorker()) {
        ShowMessage(this, QString::fromUtf8(kDownloadBusyText));
        return;
    }
    if (Connecting()) {
        CancelConnecting();
        return;
    }
    if (Connected()) {
        if (!AskOkCancel(this, QString::fromUtf8(kDisconnectQuestion),
                         QString::fromUtf8(kDisconnectCaption))) {
            return;
        }
        Port().CloseComPort();
        SetDisconnected(QString());
        HandshakeLabel()->hide();
        return;
    }

    ConnectWithDialog();
}

// The connect dialog, then the port and the handshake on a thread of their own: the window keeps
// answering (about 2.5 s on a silent line) and "取消连接" gives up. After a failure the dialog
// comes back (with the port and options as confirmed, which it remembers) so the port can be
// corrected; 取消 ends the command.
void CMainDlg::ConnectWithDialog() {
    CConnectDlg dialog(this);
    if (dialog.exec() != 1) return;
    StartConnecting(dialog.PortName(), dialog.LowSpeed(), dialog.NoHandshake());
}

void CMainDlg::StartConnecting(const QString& portName, bool lowSpeed, bool noHandshake) {
    auto cancelled = std::make_shared<std::atomic<int>>(0);
    connectCancelled_ = cancelled;
    SetStatusText(QString::fromUtf8(kConnectingText));
    PushMembersToControls();
    SetToolbarButtonText(0, QString::fromUtf8(kCancelConnectText));
    pellrun::SerialPort& port = Port();
    const std::string name = QFile::encodeName(portName).toStdString();
    connectThread_ = std::thread([this, &port, name, lowSpeed, noHandshake, portName, cancelled] {
        const auto show = [this, cancelled](const std::string& text) {
            if (cancelled->load() == 0) ShowMessage(this, QString::fromStdString(text));
        };
        const pellrun::Connection connection =
            pellrun::ConnectModule(port, name, lowSpeed, noHandshake, show, cancelled.get());
        PostToWindow(this, [this, connection, portName, noHandshake, cancelled] {
            FinishConnecting(connection, portName, noHandshake, cancelled->load() == 1);
        });
    });
}

void CMainDlg::FinishConnecting(const pellrun::Connection& connection, const QString& portName,
                                bool noHandshake, bool cancelled) {
    if (connectThread_.joinable()) connectThread_.join();
    connectCancelled_.reset();
    SetPortPath(connection.portPath);
    SetPortBaud(connection.baud);
    if (cancelled) {
        Port().CloseComPort();
        SetDisconnected(QString());
        emit ConnectEnded();
        return;
    }
    const bool opened =
        connection.result == 1 || connection.link.error == pellrun::LinkError::NoModule;
    if (opened) SetNoHandshakeFlag(noHandshake);
    if (connection.result != 1) {
        const QString why = ConnectFailureText(connection.link, portName);
        SetDisconnected(why);
        emit ConnectEnded();
        ShowMessage(this, why);
        ConnectWithDialog();
        return;
    }
    SetStatusText(QString::fromStdString(connection.statusText));
    SetConnected(true);
    PushMembersToControls();
    StatusLabel()->setToolTip(QString());
    SetToolbarButtonText(0, QString::fromUtf8(kDisconnectText));
    for (int command : kConnectionButtons)
        EnableToolbarButton(command, true);
    EnableModuleContents(true);
    emit ConnectEnded();
}

// The handshake's waits end at once; the port is closed and nothing is shown.
void CMainDlg::CancelConnecting() {
    if (connectCancelled_) connectCancelled_->store(1);
    SetStatusText(QString::fromUtf8(kCancellingText));
    PushMembersToControls();
}

void CMainDlg::WaitForConnecting() {
    if (!connectThread_.joinable()) return;
    if (connectCancelled_) connectCancelled_->store(1);
    connectThread_.join();
    QCoreApplication::sendPostedEvents(this);  // its outcome: cancelled, the port closed
}

// The status, the connect button and the buttons that need a module always say the same thing
// as the connected flag.
void CMainDlg::SetDisconnected(const QString& reason) {
    SetConnected(false);
    SetStatusText(QString::fromUtf8(kNotConnectedText));
    PushMembersToControls();
    StatusLabel()->setToolTip(reason);
    SetToolbarButtonText(0, QString::fromUtf8(kConnectText));
    for (int command : kConnectionButtons)
        EnableToolbarButton(command, false);
    EnableModuleContents(false);
}

void CMainDlg::OnDownload() {
    if (FactoryDownloadRuns(this)) {
        ShowMessage(this, QString::fromUtf8(kFactoryBusyText));
        return;
    }
    DeviceParts& device = Device();
    if (device.station.State() == pellrun::EngineState::Stopping) {
        return;  // a stop or "退出" is waiting for the worker to end
    }
    const std::string refusal =
        pellrun::DownloadRefusal(RecordingList()->GetItemCount(), Connected());
    if (!refusal.empty()) {
        ShowMessage(this, QString::fromStdString(refusal));
        return;
    }
    // Before the first frame: a folder the module cannot take is refused, and files that cannot
    // be written are listed once. A running worker goes on with the plan it has.
    bool skipRefused = false;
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
    CDownloadModeDlg modeDialog(this);
    const pellrun::VerifyMode remembered = RememberedVerifyMode();
    modeDialog.SetVerifyMode(remembered);
    modeDialog.exec();
    const CDownloadModeDlg::Mode mode = modeDialog.DownloadMode();
    if (mode == CDownloadModeDlg::kNoMode) {
        return;
    }
    if (modeDialog.ChosenVerifyMode() != remembered) {
        RememberVerifyMode(modeDialog.ChosenVerifyMode());
    }
    pellrun::DownloadJob job;
    job.portPath = PortPath();
    job.baud = PortBaud();
    job.noHandshake = NoHandshakeFlag();
    job.folder = PathOf(RecordingFolder());
    job.files = ListedFiles();
    job.content = pellrun::ReadRunContent(job.files);
    job.skipRefused = skipRefused;
    job.verify = modeDialog.ChosenVerifyMode();
    job.configFrame = Module().RestoreFrame();
#ifdef PELLRUN_HAS_RECORD
    if (!device.record)
        device.record = std::make_unique<WindowRecord>(
            this, CRecApp::Instance() != nullptr ? CRecApp::Instance()->SettingsPath() : QString());
    device.recorded = device.record->Attach(device.front, job, {PortPath()});
    device.station.SetObserver(
        device.recorded ? *device.recorded : static_cast<pellrun::StationObserver&>(device.front));
#endif
    device.station.Start(job, {}, mode == CDownloadModeDlg::kPlayWhileDownloading);
}

void CMainDlg::OnDownloadStop() {
    StopDownloadThread();
}

void CMainDlg::StopDownloadThread() {
    if (!HasWorker()) {
        return;
    }
    DeviceParts& device = Device();
    device.station.StopDownloadThread(DispatchWindowEvents);
    // What the worker queued before it ended reaches the window now.
    QCoreApplication::sendPostedEvents(&device.front);
}

void CMainDlg::OnMciNotify(CSoundPlayer::PlaybackEnd end) {
    if (end != CSoundPlayer::PlaybackEnd::Aborted) DownloadStation().PreviewEnded();
}

void CMainDlg::OnPlayTest() {
    if (HasWorker()) {
        ShowMessage(this, QString::fromUtf8(kDownloadBusyText));
        return;
    }
    if (!Connected()) {
        ShowMessage(this, QString::fromUtf8(kNotConnectedRefusal));
        return;
    }
    CPlayTestDlg dialog(Module(), this);
    dialog.SetAddress(CurrentDeviceId());
    dialog.exec();
}

}  // namespace pellrun::gui
