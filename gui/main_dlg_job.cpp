// The main window's production jobs: 文件 → "打开作业…", "新建作业…" and "关闭作业"; the open
// job in the title and the status line, its folder listed as it pins it, its download.
#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QRadioButton>

#include "core/download/download_job.h"
#include "core/download/station.h"
#include "gui/download_mode_dlg.h"
#include "gui/download_preflight.h"
#include "gui/factory_download_dlg.h"
#include "gui/main_dlg.h"
#include "gui/message_box.h"
#include "gui/new_job_dlg.h"
#include "gui/paths.h"
#include "gui/settings_dlg.h"
#include "gui/window_exchanges.h"
#ifdef PELLRUN_HAS_RECORD
#include "gui/window_record.h"
#endif

namespace pellrun::gui {

#ifndef PELLRUN_HAS_JOB
bool CMainDlg::JobOpen() const {
    return false;
}

bool CMainDlg::PrepareJobDownload(pellrun::DownloadJob&) {
    return true;
}

void CMainDlg::HoldVerifyToJob(CDownloadModeDlg&) const {}

pellrun::StationOptions CMainDlg::JobStationOptions() const {
    return {};
}

bool CMainDlg::JobRefusesSettings(ui::SettingsLayout) {
    return false;
}

bool CMainDlg::HoldSettingsToJob(CSettingsDlg&) const {
    return false;
}

#ifdef PELLRUN_HAS_RECORD
RecordedJob CMainDlg::JobOfRecord() const {
    return {};
}
#endif

FactoryJobSetUp FactoryJobOf(CMainDlg*) {
    return {};
}

#else

FactoryJobSetUp FactoryJobOf(CMainDlg* mainWindow) {
    return [mainWindow](const std::vector<std::string>& ports,
                        std::string& refusal) -> std::optional<FactoryJob> {
        ui::JobModel& job = mainWindow->Job();
        if (!job.IsOpen()) return std::nullopt;
        FactoryJob run;
        refusal = job.Prepare(run.download, ports, false);
        if (!refusal.empty()) return std::nullopt;
        run.deviceIds = job.DeviceIds();
        run.name = job.Job().job.name;
        run.sha256 = job.Job().sha256;
        return run;
    };
}

namespace {

constexpr const char* kFileMenuTitle = "文件";

}  // namespace

void CMainDlg::AddJobItems() {
    const struct {
        CommandId id;
        const char* text;
        void (CMainDlg::*handler)();
    } items[] = {
        {kCmdOpenJob, "打开作业…", &CMainDlg::OnOpenJob},
        {kCmdNewJob, "新建作业…", &CMainDlg::OnNewJob},
        {kCmdCloseJob, "关闭作业", &CMainDlg::OnCloseJob},
    };
    QMenu* fileMenu = nullptr;
    for (QAction* popup : Menu()->actions())
        if (popup->menu() != nullptr && popup->text() == QString::fromUtf8(kFileMenuTitle))
            fileMenu = popup->menu();
    // Between 打开 and 退出.
    QAction* exit = CommandAction(kCmdExit);
    for (const auto& item : items) {
        auto* action = new QAction(QString::fromUtf8(item.text), this);
        action->setData(static_cast<int>(item.id));
        connect(action, &QAction::triggered, this, item.handler);
        commands_.emplace(static_cast<int>(item.id), action);
        if (fileMenu != nullptr) fileMenu->insertAction(exit, action);
    }
    if (fileMenu != nullptr) fileMenu->insertSeparator(exit);

    job_.Observe([this] { ShowJob(); });
    // A module done uses its ID up: the next one shows.
    model_.Observe([this](ui::Change change) {
        if (change == ui::Change::Counter) job_.RefreshDeviceId();
    });
}

void CMainDlg::ShowJob() {
    setWindowTitle(QString::fromStdString(job_.WindowTitle(kWindowTitle)));
    LayOutClient();  // the status line's room follows the job
    PushMembersToControls();
}

// Opening, making or closing a job while modules are written would change the job, or free the
// IDs' ledger, under running stations.
bool CMainDlg::JobLocked() {
    if (Refused(ui::Command::OpenFolder)) return true;
    if (!FactoryDownloadRuns(this)) return false;
    ShowMessage(this, ui::Text::FactoryBusy);
    return true;
}

void CMainDlg::OnOpenJob() {
    if (JobLocked()) return;
    const QString path = ChooseJobFile(this);
    if (!path.isEmpty()) OpenJob(path);
}

bool CMainDlg::OpenJob(const QString& path) {
    if (JobLocked()) return false;
    if (const std::string refusal = job_.Open(PathOf(path)); !refusal.empty()) {
        ShowMessage(this, ui::Notice::Warn(refusal));
        return false;
    }
    ShowRecordingFolder(TextOf(job_.Job().folder));
    return true;
}

// Saves the listed folder with the settings of the last 设置 (or the open job's) and an ID range
// as a job, and opens it.
void CMainDlg::OnNewJob() {
    if (JobLocked()) return;
    if (RecordingFolder().isEmpty()) {
        ShowMessage(this, ui::Text::NoRecordings);
        return;
    }
    const QFileInfo folder(RecordingFolder());
    CNewJobDlg dialog(folder.fileName(),
                      QString::fromStdString(job_.NewJobSettingsText(Module().LastWritten())),
                      this);
    if (dialog.exec() != QDialog::Accepted) return;
    const QString suggested = folder.dir().filePath(
        (dialog.Name().isEmpty() ? folder.fileName() : dialog.Name()) + QStringLiteral(".job"));
    const QString file = ChooseNewJobFile(this, suggested);
    if (file.isEmpty()) return;
    ui::JobModel::NewJob draft;
    draft.file = PathOf(file);
    draft.folder = PathOf(RecordingFolder());
    draft.name = dialog.Name().toStdString();
    draft.idsText = dialog.Ids().toStdString();
    draft.lastWritten = Module().LastWritten();
    draft.verify = RememberedVerifyMode();
    if (const std::string refusal = job_.Create(draft); !refusal.empty()) {
        ShowMessage(this, ui::Notice::Warn(refusal));
        return;
    }
    ShowRecordingFolder(TextOf(job_.Job().folder));
}

void CMainDlg::OnCloseJob() {
    if (JobLocked()) return;
    job_.Close();
}

bool CMainDlg::JobOpen() const {
    return job_.IsOpen();
}

bool CMainDlg::PrepareJobDownload(pellrun::DownloadJob& download) {
    if (!job_.IsOpen()) return true;
    const std::string refusal = job_.Prepare(download, {PortPath()}, model_.NoHandshake());
    if (refusal.empty()) return true;
    ShowMessage(this, ui::Notice::Warn(refusal));
    return false;
}

// The job says how its modules are read back: the choice shows it and cannot be changed.
void CMainDlg::HoldVerifyToJob(CDownloadModeDlg& dialog) const {
    for (pellrun::VerifyMode mode :
         {pellrun::VerifyMode::Full, pellrun::VerifyMode::Quick, pellrun::VerifyMode::Off})
        if (QRadioButton* button = dialog.VerifyButton(mode)) button->setEnabled(false);
}

pellrun::StationOptions CMainDlg::JobStationOptions() const {
    pellrun::StationOptions options;
    if (job_.IsOpen()) options.deviceIds = job_.DeviceIds();
    return options;
}

bool CMainDlg::JobRefusesSettings(ui::SettingsLayout layout) {
    const std::string refusal = job_.SettingsDialogRefusal(layout);
    if (refusal.empty()) return false;
    ShowMessage(this, ui::Notice::Warn(refusal));
    return true;
}

bool CMainDlg::HoldSettingsToJob(CSettingsDlg& dialog) const {
    if (!job_.IsOpen()) return false;
    const bool idEditable = !job_.Job().job.ids.empty();
    dialog.HoldTo(job_.ShownBlock(), idEditable,
                  [this](ui::SettingsLayout layout, const pellrun::ConfigBlock& block) {
                      return job_.SettingsWriteRefusal(layout, block);
                  });
    return true;
}

#ifdef PELLRUN_HAS_RECORD
RecordedJob CMainDlg::JobOfRecord() const {
    if (!job_.IsOpen()) return {};
    return {job_.Job().job.name, job_.Job().sha256};
}
#endif

#endif  // PELLRUN_HAS_JOB

}  // namespace pellrun::gui
