// The main window's production jobs: 文件 → "打开作业…", "新建作业…" and "关闭作业"; the open
// job in the title and the status line, its folder listed as it pins it, its settings held in
// 设置 and 分路设置, its download in 录音下载 and 多路下载. What a job means is ui::JobModel's.
#include "win32/main_dlg.h"

#include <commdlg.h>

#include "core/download/folder_listing.h"
#include "core/settings/remembered_choices.h"
#include "win32/factory_dlg.h"
#include "win32/message_box.h"
#include "win32/new_job_dlg.h"
#include "win32/resource_ids.h"
#include "win32/settings_dlg.h"
#include "win32/text.h"

namespace pellrun::win32 {

namespace {

// The window's own caption, as template 102 gives it.
constexpr const char* kWindowTitle = "Zelmo_REC V4.0 ";

}  // namespace

std::optional<std::filesystem::path> ChooseJobFile(HWND owner,
                                                   const std::filesystem::path& suggested,
                                                   bool saving) {
    wchar_t path[MAX_PATH] = {};
    suggested.wstring().copy(path, MAX_PATH - 1);
    OPENFILENAMEW box{};
    box.lStructSize = sizeof box;
    box.hwndOwner = owner;
    box.lpstrFilter = L"作业文件 (*.job)\0*.job\0所有文件 (*.*)\0*.*\0";
    box.lpstrFile = path;
    box.nMaxFile = MAX_PATH;
    box.lpstrDefExt = L"job";
    box.Flags =
        OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR | (saving ? OFN_OVERWRITEPROMPT : OFN_FILEMUSTEXIST);
    const BOOL chosen = saving ? GetSaveFileNameW(&box) : GetOpenFileNameW(&box);
    if (!chosen) return std::nullopt;
    return std::filesystem::path(path);
}

#ifndef PELLRUN_HAS_JOB

void CMainDlg::SetUpJobs() {}
void CMainDlg::OnOpenJob() {}
void CMainDlg::OnNewJob() {}
void CMainDlg::OnCloseJob() {}
bool CMainDlg::OpenJob(const std::filesystem::path&) {
    return false;
}
void CMainDlg::RefreshJobDeviceId() {}
std::wstring CMainDlg::StatusLine() const {
    return Wide(model_.StatusText());
}
bool CMainDlg::JobHoldsFolder() {
    return false;
}
bool CMainDlg::JobOpen() const {
    return false;
}
bool CMainDlg::JobRefusesSettings(ui::SettingsLayout) {
    return false;
}
bool CMainDlg::HoldSettingsToJob(CSettingsDlg&) const {
    return false;
}
bool CMainDlg::PrepareJobDownload(DownloadJob&) {
    return true;
}
StationOptions CMainDlg::JobStationOptions() const {
    return {};
}
std::optional<FactoryJob> CMainDlg::FactoryJobFor(const std::vector<std::string>&, std::string&) {
    return std::nullopt;
}

#else

void CMainDlg::SetUpJobs() {
    job_.Observe([this] { ShowJob(); });
}

void CMainDlg::ShowJob() {
    SetWindowTextW(window_, Wide(job_.WindowTitle(kWindowTitle)).c_str());
    PlaceStatusRow();
    SetDlgItemTextW(window_, IDC_STATUS, StatusLine().c_str());
}

// Under a job the status line also names the job and the next device ID: it takes what the
// handshake label's text does not need ("正在握手，等待硬件连接..." is 150 pixels at 96 dpi).
void CMainDlg::PlaceStatusRow() {
    if (job_.IsOpen()) {
        MoveControl(IDC_STATUS, 5, 530, 405, 20, Shift::Down);
        MoveControl(IDC_HANDSHAKE, 420, 530, 155, 20, Shift::Down);
    } else {
        MoveControl(IDC_STATUS, 5, 530, 300, 20, Shift::Down);
        MoveControl(IDC_HANDSHAKE, 320, 530, 200, 20, Shift::Down);
    }
}

void CMainDlg::RefreshJobDeviceId() {
    job_.RefreshDeviceId();
}

// The connection's state, then the open job and its next device ID, the job's name cut to what
// the label holds in its font.
std::wstring CMainDlg::StatusLine() const {
    HWND label = GetDlgItem(window_, IDC_STATUS);
    RECT room{};
    GetClientRect(label, &room);
    HDC dc = GetDC(label);
    const HGDIOBJ before =
        SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(label, WM_GETFONT, 0, 0)));
    const std::string line = job_.StatusLineWithin(
        model_.StatusText(), room.right - room.left, [dc](const std::string& text) {
            const std::wstring wide = Wide(text);
            SIZE size{};
            GetTextExtentPoint32W(dc, wide.c_str(), static_cast<int>(wide.size()), &size);
            return static_cast<int>(size.cx);
        });
    SelectObject(dc, before);
    ReleaseDC(label, dc);
    return Wide(line);
}

// Opening, making or closing a job while a module is written would change the job, or free the
// IDs' ledger, under the running station.
bool CMainDlg::JobLocked() {
    return Refused(ui::Command::OpenFolder);
}

void CMainDlg::OnOpenJob() {
    if (JobLocked()) return;
    const std::optional<std::filesystem::path> path = chooseJob_(window_, {}, false);
    if (path) OpenJob(*path);
}

bool CMainDlg::OpenJob(const std::filesystem::path& path) {
    if (JobLocked()) return false;
    if (const std::string refusal = job_.Open(path); !refusal.empty()) {
        ShowMessage(window_, Wide(refusal));
        return false;
    }
    folder_ = job_.Job().folder;
    folder_.make_preferred();  // a job file writes '/' between names
    model_.ShowFolder(Utf8(folder_.wstring()), ScanFolder(folder_));
    return true;
}

// Saves the listed folder with the settings of the last 设置 (or the open job's) and an ID range
// as a job, and opens it.
void CMainDlg::OnNewJob() {
    if (JobLocked()) return;
    if (folder_.empty()) {
        ShowMessage(window_, Wide(ui::TextOf(ui::Text::NoRecordings)));
        return;
    }
    const std::string folderName = Utf8(folder_.filename().wstring());
    CNewJobDlg dialog(folderName, job_.NewJobSettingsText(controller_->LastWritten()));
    dialog.RunModal(window_);
    if (!dialog.Accepted()) return;
    const std::wstring fileName = Wide(dialog.Name().empty() ? folderName : dialog.Name());
    const std::optional<std::filesystem::path> file =
        chooseJob_(window_, folder_.parent_path() / (fileName + L".job"), true);
    if (!file) return;
    ui::JobModel::NewJob draft;
    draft.file = *file;
    draft.folder = folder_;
    draft.name = dialog.Name();
    draft.idsText = dialog.Ids();
    draft.lastWritten = controller_->LastWritten();
    draft.verify = ParseVerifyMode(LoadRememberedChoices(settingsPath_).verification)
                       .value_or(VerifyMode::Full);
    if (const std::string refusal = job_.Create(draft); !refusal.empty()) {
        ShowMessage(window_, Wide(refusal));
        return;
    }
    folder_ = job_.Job().folder;
    folder_.make_preferred();
    model_.ShowFolder(Utf8(folder_.wstring()), ScanFolder(folder_));
}

void CMainDlg::OnCloseJob() {
    if (JobLocked()) return;
    job_.Close();
}

bool CMainDlg::JobHoldsFolder() {
    const std::string refusal = job_.OpenFolderRefusal();
    if (refusal.empty()) return false;
    ShowMessage(window_, Wide(refusal));
    return true;
}

bool CMainDlg::JobOpen() const {
    return job_.IsOpen();
}

bool CMainDlg::JobRefusesSettings(ui::SettingsLayout layout) {
    const std::string refusal = job_.SettingsDialogRefusal(layout);
    if (refusal.empty()) return false;
    ShowMessage(window_, Wide(refusal));
    return true;
}

bool CMainDlg::HoldSettingsToJob(CSettingsDlg& dialog) const {
    if (!job_.IsOpen()) return false;
    dialog.HoldTo(job_.ShownBlock(), !job_.Job().job.ids.empty(),
                  [this](ui::SettingsLayout layout, const ConfigBlock& block) {
                      return job_.SettingsWriteRefusal(layout, block);
                  });
    return true;
}

bool CMainDlg::PrepareJobDownload(DownloadJob& download) {
    const std::string refusal = job_.Prepare(download, {model_.PortPath()}, model_.NoHandshake());
    if (refusal.empty()) return true;
    ShowMessage(window_, Wide(refusal));
    return false;
}

StationOptions CMainDlg::JobStationOptions() const {
    StationOptions options;
    if (job_.IsOpen()) options.deviceIds = job_.DeviceIds();
    return options;
}

std::optional<FactoryJob> CMainDlg::FactoryJobFor(const std::vector<std::string>& ports,
                                                  std::string& refusal) {
    if (!job_.IsOpen()) return std::nullopt;
    FactoryJob run;
    refusal = job_.Prepare(run.download, ports, false);
    if (!refusal.empty()) return std::nullopt;
    run.deviceIds = job_.DeviceIds();
    return run;
}

#endif  // PELLRUN_HAS_JOB

}  // namespace pellrun::win32
