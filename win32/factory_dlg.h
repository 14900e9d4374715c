// CFactoryDlg: 多路下载, several modules at once, one row per socket (template 160 with the rows
// made at run time, at most kMostRows). A view of ui::FactoryRun: each socket runs its own
// station and exchanges modules hands-free (when a row turns green the operator takes the module
// away and plugs in the next, and the row goes on by itself); 识别 makes a socket's module play
// its first recording, off the window thread; the 工位名 field names the socket's port.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/download/download_job.h"
#include "ui/factory_run.h"
#include "win32/dialog_base.h"

namespace pellrun::win32 {

// What every port of 多路下载 runs under the main window's production job: the download set up
// from the job and where each module's ID comes from (null: the job's one ID).
struct FactoryJob {
    DownloadJob download;
    DeviceIdSource* deviceIds = nullptr;
};

class CFactoryDlg : public CDialogBase {
  public:
    // What the window takes from the main window.
    struct Context {
        std::filesystem::path folder;            // the recording folder
        std::string settingsPath;                // ports and labels remembered; empty: none
        VerifyMode verify = VerifyMode::Full;    // how each module is read back
        std::function<bool()> mainDownloadRuns;  // the main window's download has a worker
        std::function<void()> moduleDone;        // a module is done: it counts in the window
        ui::FactoryRun::Post post;               // runs an event on the window thread
        ui::FactoryRun::Record record;           // the production record; empty: none
        // The main window's bench entry: each row's scanned serial is held there for its
        // socket's next module, as the window's own is; null: no serial fields.
        ui::BenchEntryModel* bench = nullptr;
        // The open job for stations on `ports`, or none without one; `refusal` says why the job
        // cannot run (its folder changed). Empty: the window has no jobs.
        std::function<std::optional<FactoryJob>(const std::vector<std::string>& ports,
                                                std::string& refusal)>
            job;
    };
    static constexpr int kMostRows = 8;

    explicit CFactoryDlg(Context context);
    ~CFactoryDlg() override;  // stops every socket and waits for them

    // Opens it beside its owner, as the Qt window does: the owner's loop goes on, and the
    // dialog's keys (Tab, Enter, Esc) are served by it all the same.
    HWND Open(HWND owner);

    bool Running() const { return run_.Running(); }
    bool Identifying(int row) const { return run_.Identifying(row); }
    int RowCount() const { return static_cast<int>(rows_.size()); }
    const ui::FactorySocketsModel& Model() const { return run_.Model(); }
    // The controls of row `row`.
    struct RowControls {
        HWND port = nullptr, label = nullptr, serial = nullptr, state = nullptr, bar = nullptr,
             counts = nullptr, identify = nullptr, remove = nullptr;
    };
    const RowControls& Row(int row) const { return rows_.at(static_cast<size_t>(row)); }

  private:
    bool OnInitDialog() override;
    bool OnCommand(int id, int code) override;
    // Esc and the close box: every socket is stopped and waited for first.
    void OnCancel() override;
    INT_PTR OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void AddRow(const std::string& port);
    void RemoveRow(int row);
    void PlaceRows();
    void ShowRow(int row);
    void ShowLabels();
    void OnLabelEdited(int row);
    void OnSerialEntered(HWND field);
    void ShowSerials();
    void EnableControls();
    void OnStartAll();
    void OnIdentify(int row);
    void RememberPorts() const;
    std::vector<std::string> PortNames() const;
    std::string RowPortPath(int row) const;
    int Scaled(int units, bool vertical) const;
    void Unhook();

    Context context_;
    ui::FactoryRun run_;  // the sockets, their stations and 识别
    std::vector<RowControls> rows_;
    HFONT font_ = nullptr;
};

}  // namespace pellrun::win32
