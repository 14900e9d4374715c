// CMainDlg: the main window, a view over its model (ui::MainWindowModel): it draws the model's
// state, asks the model's rule whether a command may run, and hands the module's exchanges to
// the window's module controller.
#pragma once

#include <QDialog>
#include <QSize>
#include <QString>
#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/download/folder_listing.h"
#include "gui/sound_player.h"
#ifdef PELLRUN_HAS_JOB
#include "ui/job_model.h"
#endif
#include "ui/main_window_model.h"
#include "ui/module_controller.h"

namespace pellrun {
struct Connection;
struct DownloadJob;
struct StationOptions;
struct LayoutPlan;
}  // namespace pellrun

class QAction;
class QLabel;
class QLineEdit;
class QMenuBar;
class QPushButton;
class QToolBar;
class QToolButton;

namespace pellrun {
class Station;
class ProductionRecord;
class SerialTrace;
class TraceFileWriter;
class SerialPort;
}  // namespace pellrun

namespace pellrun::gui {

class CDownloadModeDlg;
class CListCtrlCl;
class CSettingsDlg;
struct RecordedJob;
class WindowExchanges;
class WindowDownloadFront;

// Command ids of menu 132, the toolbar and the window.
enum CommandId : int {
    kCmdDeviceConnect = 32771,
    kCmdDeviceSet = 32773,
    kCmdChannelSet = 32774,  // 任务 → "分路设置" and Ctrl+Shift+C; no toolbar button
    kCmdOpenFolder = 32779,
    kCmdInstructions = 32780,
    kCmdAbout = 32781,
    kCmdDownload = 32782,
    kCmdDownloadStop = 32783,
    kCmdPlayTest = 32784,
    kCmdFactoryDownload = 32789,  // "多路下载" (任务 menu)
    kCmdExit = 32788,
    kCmdModuleContents = 32790,  // "模块内容" (main_dlg_module.cpp)
    kCmdConvert = 32810,         // "转换格式…", where audio conversion is built
    kCmdOpenJob = 32811,         // 文件 → "打开作业…" (main_dlg_job.cpp)
    kCmdNewJob = 32812,          // 文件 → "新建作业…"
    kCmdCloseJob = 32813,        // 文件 → "关闭作业"
};

// The window's title; an open production job adds its name.
inline constexpr const char* kWindowTitle = "Zelmo_REC V4.0 ";

// The About item that the window adds to the system menu, where the platform has one.
inline constexpr int kSysCommandAbout = 16;

// The toolbar's buttons in order, and which of them follow the connection.
inline constexpr int kToolbarCommands[6] = {kCmdDeviceConnect, kCmdOpenFolder, kCmdDownload,
                                            kCmdDownloadStop,  kCmdPlayTest,   kCmdDeviceSet};
inline constexpr int kToolbarButtonWidth = 73;
// The window's size at start, and its smallest where the screen has room for it.
inline constexpr QSize kWindowSize(800, 600);

// The per-channel dialog's keyboard shortcut.
inline constexpr const char* kChannelSetShortcut = "Ctrl+Shift+C";

class WindowRecord;

class CMainDlg : public QDialog {
    Q_OBJECT
  public:
    explicit CMainDlg(QWidget* parent = nullptr);
    ~CMainDlg() override;

    // The command's action (menu item, toolbar button and shortcut run it); null for an id the
    // window has no command for.
    QAction* CommandAction(int id) const;

    // Command handlers, the slots the command actions are connected to (virtual so that tests
    // can watch the dispatch).
    virtual void OnDeviceConnect();
    virtual void OnOpenFolder();
    virtual void OnDeviceSet();
    virtual void OnChannelSet();
    virtual void OnAbout();
    virtual void OnDownload();
    virtual void OnDownloadStop();
    virtual void OnPlayTest();
    virtual void OnInstructions();
    virtual void OnExit();
    virtual void OnModuleContents();
    virtual void OnFactoryDownload();  // factory_download_dlg.cpp
#ifdef PELLRUN_HAS_RECORD
    virtual void OnProductionRecord();  // 任务 → "生产记录" (record_dlg.cpp)
#endif
#ifdef PELLRUN_HAS_AUDIO
    virtual void OnConvert();  // main_dlg_convert.cpp
#endif
#ifdef PELLRUN_HAS_JOB
    // 文件 → "打开作业…", "新建作业…", "关闭作业" (main_dlg_job.cpp).
    virtual void OnOpenJob();
    virtual void OnNewJob();
    virtual void OnCloseJob();
    // Opens the job at `path` (`pellrun --job FILE` at start): its refusal is shown.
    bool OpenJob(const QString& path);
    // The production job the window runs; closed: the free mode.
    ui::JobModel& Job() {
        return job_;
    }
#endif
    void OnResetCounter();

    // The "模块内容" item follows the connection.
    void EnableModuleContents(bool enabled);
    // A system-menu command: the About item runs About, anything else is not handled here.
    bool OnSysCommand(int id);

    // "设备连接" runs the handshake off the window thread; while it runs the status says
    // "正在连接…" and the connect button, "取消连接", gives up.
    bool Connecting() const {
        return model_.Connecting();
    }

    // Back to "未连接": the connected flag, the status, the connect button and the buttons that
    // need a module. `reason` (why the link went, empty for the operator's own disconnect) is
    // kept as the status line's tip.
    void SetDisconnected(const QString& reason);

    // Raises the worker's stop flag and waits for it while still dispatching the window's events.
    virtual void StopDownloadThread();
    bool HasWorker() const;

    // The port, the download worker, its window front and the preview player
    // (main_dlg_device.cpp).
    pellrun::SerialPort& Port();
    // What the dialogs ask of the module goes through it, one exchange at a time.
    WindowExchanges& Module();
    pellrun::Station& DownloadStation();
    WindowDownloadFront& DownloadFrontOfWindow();
    CSoundPlayer& SoundPlayer();

    // Replaces every row of the recording list with the files of `folder`.
    void ScanFolder(const QString& folder);
    // The files the list shows, as listed; a download's job takes them.
    const std::vector<pellrun::ListedFile>& ListedFiles() const {
        return model_.ListedFiles();
    }

    // Shrinks the window to `available` (a screen's free area) when 800 × 600 and its frame do not
    // fit, giving up list space (main_dlg_aids.cpp).
    void FitToScreen(const QSize& available);

    // 帮助 → "记录通信到文件…" (main_dlg_trace.cpp): the support trace's sink while it is on, which
    // every port the window uses reports to.
    void OnTraceToFile(bool on);
    pellrun::SerialTrace* TraceSink() const;
    QAction* TraceAction() const {
        return traceAction_;
    }

    // Shows the path text and the status text in their controls.
    void PushMembersToControls();

    // Toolbar: button text by position, enable state by command id.
    void SetToolbarButtonText(int position, const QString& text);
    void EnableToolbarButton(int commandId, bool enabled);
    bool IsToolbarButtonEnabled(int commandId) const;
    QToolButton* ToolbarButton(int position) const;
    QToolBar* Toolbar() const {
        return toolbar_;
    }
    QMenuBar* Menu() const {
        return menu_;
    }

    // The window's state, which the view draws.
    ui::MainWindowModel& Model() {
        return model_;
    }
    int CurrentDeviceId() const {
        return model_.CurrentDeviceId();
    }
    void SetCurrentDeviceId(int id) {
        model_.SetCurrentDeviceId(id);
    }
    bool Connected() const {
        return model_.Connected();
    }
    // A module is done: pass count and completion counter go up, the counter label shows the
    // counter, and the counter is saved so no way of ending the program loses it.
    void CountCompletedModule() {
        model_.CountCompletedModule();
    }
    // Shows the counter in its label.
    void UpdateCounterLabel();
    const std::string& PortPath() const {
        return model_.PortPath();
    }
    int PortBaud() const {
        return model_.PortBaud();
    }
    int PassCount() const {
        return model_.PassCount();
    }
    int CompletionCounter() const {
        return model_.CompletionCounter();
    }
    void SetCompletionCounter(int counter) {
        model_.SetCompletionCounter(counter);
    }
    QString RecordingFolder() const;
    const QString& PathText() const {
        return pathText_;
    }

    // Controls.
    CListCtrlCl* RecordingList() const {
        return list_;
    }
    QLabel* CounterLabel() const {
        return counterLabel_;
    }
    QLabel* HandshakeLabel() const {
        return handshakeLabel_;
    }
    QLabel* StatusLabel() const {
        return statusLabel_;
    }
    QLineEdit* PathBox() const {
        return pathBox_;
    }
    QPushButton* ResetButton() const {
        return resetButton_;
    }

    // Every way out of the window ends here: a running worker is stopped and joined first.
    void done(int result) override;

  signals:
    // A connection attempt has ended: connected, failed (before its message) or cancelled.
    void ConnectEnded();

  protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
#ifdef Q_OS_WIN
    bool nativeEvent(const QByteArray& eventType, void* message, qintptr* result) override;
#endif

  private:
#ifdef PELLRUN_HAS_AUDIO
    // Converts the plan's rows refused for their format into a folder the operator chooses,
    // copies the accepted ones beside them, and lists that folder (from "转换格式…" and from the
    // question before a download).
    void ConvertForDownload(const pellrun::LayoutPlan& plan);
#endif
    // The preview player's end-of-playback report: an end the worker did not ask for (played to
    // the end, or failed) lets the next recording go.
    void OnMciNotify(CSoundPlayer::PlaybackEnd end);
    // Gives up a connection attempt; its port is closed once the handshake has ended.
    void CancelConnecting();
    // Waits for a connection attempt to end (cancelled), for the window's end.
    void WaitForConnecting();
    // The operator's leave to end the window: asked while a download runs.
    bool ConfirmExit();
    // Whether `command` may run now; when not, its refusal has been shown.
    bool Refused(ui::Command command);
    // Redraws what `change` touched.
    void OnModelChanged(ui::Change change);
    void ShowConnection();
    void OnInitDialog();
    void CreateCommands();
    void LayOutClient();
    void ReopenLastFolder();
    // Lists `folder` and makes it the recording folder.
    void ShowRecordingFolder(const QString& folder);
    void ConnectWithDialog();
    void StartConnecting(const ui::ConnectRequest& request);
    void FinishConnecting(const ui::ConnectOutcome& outcome, const ui::ConnectRequest& request);
    void CreateControls();
    void AddAboutToSystemMenu();
    void CreateMenu();
    void CreateToolbar();
    void SetUpRecordingList();
    void SetUpOperatorAids();
    // The bench's operator, batch and serial entry (CBenchEntryView), asking the record.
    void AttachBenchEntry();
#ifdef PELLRUN_HAS_RECORD
    // The record of the window's downloads, made on first use.
    WindowRecord& DownloadRecord();
#endif
    void AddTraceMenuItem();
#ifdef PELLRUN_HAS_RECORD
    void AddProductionRecordItem();
#endif
#ifdef PELLRUN_HAS_JOB
    void AddJobItems();
    // Whether the job may not change now (a download runs); the refusal has been shown.
    bool JobLocked();
    // The title and the status line with the job, when one is open.
    void ShowJob();
#endif
    // 录音下载 under a job (main_dlg_job.cpp; without jobs in the build, never open): the
    // download set up from the job, false when it is refused (the refusal shown); the verification
    // the job holds; where each module's ID comes from; the job's columns of the record.
    bool JobOpen() const;
    bool PrepareJobDownload(pellrun::DownloadJob& download);
    void HoldVerifyToJob(CDownloadModeDlg& dialog) const;
    pellrun::StationOptions JobStationOptions() const;
    // 设置 and 分路设置 under a job: the dialog of the other layout is refused (the refusal shown);
    // the job's settings held in the dialog (false without a job).
    bool JobRefusesSettings(ui::SettingsLayout layout);
    bool HoldSettingsToJob(CSettingsDlg& dialog) const;
#ifdef PELLRUN_HAS_RECORD
    RecordedJob JobOfRecord() const;
#endif
    // The status line: the connection's state, and the open job.
    QString StatusLine() const;
    void AttachTrace(pellrun::SerialTrace* sink);
    QAction* ToolbarAction(int commandId) const;

    ui::MainWindowModel model_;
#ifdef PELLRUN_HAS_JOB
    ui::JobModel job_;
#endif
    std::map<int, QAction*> commands_;
    QToolBar* toolbar_ = nullptr;
    QMenuBar* menu_ = nullptr;
    QLabel* counterLabel_ = nullptr;
    QLabel* handshakeLabel_ = nullptr;
    CListCtrlCl* list_ = nullptr;
    QString pathText_;

    QWidget* client_ = nullptr;
    QLineEdit* pathBox_ = nullptr;
    QLabel* statusLabel_ = nullptr;
    QPushButton* resetButton_ = nullptr;
    QAction* traceAction_ = nullptr;
    std::unique_ptr<pellrun::TraceFileWriter> trace_;

    // Made on first use; its deleter stops a running worker while still dispatching events.
    struct DeviceParts;
    struct DevicePartsDeleter {
        void operator()(DeviceParts* parts) const;
    };
    DeviceParts& Device();
    std::unique_ptr<DeviceParts, DevicePartsDeleter> device_;
};

}  // namespace pellrun::gui
