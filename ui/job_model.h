// JobModel: the production job the window runs, or none (the free mode). While a job is open the
// window lists the job's folder as the job pins it, shows the job in its title and status line,
// shows the job's settings in 设置 or 分路设置 without letting other values be written, and each
// 录音下载 writes the job's configuration block with the module's own device ID, taken from the
// production record as `pellrun-cli download --job` takes it.
//
//     ui::JobModel job(settingsPath);
//     if (std::string refusal = job.Open(path); !refusal.empty()) ShowMessage(refusal);
//     title = job.WindowTitle(kTitle); status = job.StatusLine(model.StatusText());
//     DownloadJob download = ...;  // port, baud
//     if (std::string refusal = job.Prepare(download, port, noHandshake); !refusal.empty()) ...
//     station.Start(download, {.deviceIds = job.DeviceIds()}, play);
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/config/config_block.h"
#include "core/download/device_id_source.h"
#include "core/download/download_job.h"
#include "core/job/job_run.h"
#include "ui/module_controller.h"

namespace pellrun {
class DeviceIdLedger;
}

namespace pellrun::ui {

class JobModel {
  public:
    using Observer = std::function<void()>;

    // `settingsPath`: settings.ini, which says where the production record (and so the job's
    // used device IDs) lives; empty: records.db in the current folder.
    explicit JobModel(std::string settingsPath = {});
    ~JobModel();

    // Told after every change of what the job model shows.
    void Observe(Observer observer) { observers_.push_back(std::move(observer)); }

    // Opens the job at `path`: read, its folder held to the job's pins, its device IDs found in
    // the production record. Returns why it cannot be opened ("作业的录音文件夹已改变：a.wav
    // 已修改"), or empty; a refused job leaves the window as it was (in the job before, or free).
    std::string Open(const std::filesystem::path& path);
    // Back to the free mode.
    void Close();

    // 新建作业…: a job of `folder` saved at `file` and opened. The settings are the open job's,
    // else `lastWritten` (the last settings write of this run, from 设置 or 分路设置, in its
    // layout); `idsText` gives the modules' IDs ("5-20"; empty: the settings' one ID). Returns
    // the refusal, or empty.
    struct NewJob {
        std::filesystem::path file;
        std::filesystem::path folder;
        std::string name;  // empty: the folder's name
        std::string idsText;
        std::optional<WrittenSettings> lastWritten;
        VerifyMode verify = VerifyMode::Full;  // unless a job is open
    };
    std::string Create(const NewJob& draft);
    // Which settings 新建作业… saves, as its dialog tells it: "设置：作业“门铃 A”的设置",
    // "设置：最近一次“分路设置”写入的分路设置", or that none has been written yet.
    std::string NewJobSettingsText(const std::optional<WrittenSettings>& lastWritten) const;

    bool IsOpen() const { return loaded_.has_value(); }
    // The open job; only while IsOpen().
    const LoadedJob& Job() const { return *loaded_; }

    // 打开 (another folder) while a job is open: the job's folder is the one listed. Empty: may.
    std::string OpenFolderRefusal() const;

    // The window's title with the job's name: "Zelmo_REC V4.0 — 作业：Doorbell A".
    std::string WindowTitle(const std::string& title) const;
    // The status line with the job and the next device ID after the connection's state:
    // "已连接上 COM3 115200　作业：Doorbell A　下一个设备ID：7".
    std::string StatusLine(const std::string& connection) const;
    // The same line within `width` as `measure` gives a text's width: the job's name is cut at
    // its end ("作业：门铃 A 二号…") until the line fits; the connection's state and the next ID
    // are never cut. Without a job, or when it fits, the line as StatusLine gives it.
    using TextWidth = std::function<int(const std::string& text)>;
    std::string StatusLineWithin(const std::string& connection, int width,
                                 const TextWidth& measure) const;
    // The next module's device ID as the record has it now: "下一个设备ID：7", "设备ID：3" for a
    // job giving every module one ID, "设备ID已用完（5–20）", or why the record cannot tell.
    const std::string& DeviceIdText() const { return deviceIdText_; }
    std::optional<int> NextDeviceId() const { return nextId_; }
    // Asks the record again (after a module has ended, or another bench took an ID).
    void RefreshDeviceId();

    // The settings dialogs. The job's layout decides which of the two shows its settings; the
    // other one is refused with the text returned (empty: may open).
    std::string SettingsDialogRefusal(SettingsLayout layout) const;
    // The job's block as the dialog shows it (the ID of the next module, or the job's one ID).
    ConfigBlock ShownBlock() const;
    // Why `block` may not be written in `layout` while the job is open: any value other than the
    // job's; a device ID other than the job's one ID, or, for a job with IDs, other than one a
    // done module of the job holds (rewriting such a module's settings). Empty: it may.
    std::string SettingsWriteRefusal(SettingsLayout layout, const ConfigBlock& block) const;

    // 录音下载 and 多路下载: the folder checked against the job again (it may have changed since
    // the job was opened), then `download` set up from the job as the command line sets it up,
    // for stations on `ports` (by index). Returns the refusal to show, or empty.
    std::string Prepare(DownloadJob& download, const std::vector<std::string>& ports,
                        bool noHandshake);
    // Where the stations take each module's ID: null for a job without IDs. It stays valid until
    // the job is closed or prepared again: neither may happen while a station runs.
    DeviceIdSource* DeviceIds() const;

  private:
    void Notify();
    std::string OpenLedger(std::vector<std::string> holders);

    std::vector<Observer> observers_;
    std::string settingsPath_;
    std::optional<LoadedJob> loaded_;
    std::unique_ptr<DeviceIdLedger> ledger_;
    std::vector<std::string> ledgerHolders_;
    std::optional<int> nextId_;
    std::string deviceIdText_;
};

}  // namespace pellrun::ui
