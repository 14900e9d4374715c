// CFactoryDlg: 多路下载, several modules at once, one row per port (template 160 with the rows
// made at run time). Each port runs its own station on its own thread and exchanges modules
// hands-free: when a row turns green (完成) the operator takes the module away and plugs in the
// next, and the row goes on by itself. What each row shows, what 全部开始 refuses and which
// controls may be used come from ui::FactorySocketsModel and its rules.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/download/download_job.h"
#include "core/download/station.h"
#include "ui/factory_model.h"
#include "ui/posting_observer.h"
#include "win32/win32_api.h"

namespace pellrun::win32 {

// What every port of 多路下载 runs under the main window's production job: the download set up
// from the job and where each module's ID comes from (null: the job's one ID).
struct FactoryJob {
    DownloadJob download;
    DeviceIdSource* deviceIds = nullptr;
};

class CFactoryDlg {
  public:
    // What the window takes from the main window.
    struct Context {
        std::filesystem::path folder;            // the recording folder
        std::string settingsPath;                // ports remembered; empty: none
        VerifyMode verify = VerifyMode::Full;    // how each module is read back
        std::function<bool()> mainDownloadRuns;  // the main window's download has a worker
        std::function<void()> moduleDone;        // a module is done: it counts in the window
        ui::PostingObserver::Post post;          // runs an event on the window thread
        // Puts the record between the stations and `front`; null: no record.
        std::function<std::unique_ptr<StationObserver>(
            StationObserver& front, const DownloadJob& job, const std::vector<std::string>& ports)>
            record;
        // The open job for stations on `ports`, or none without one; `refusal` says why the job
        // cannot run (its folder changed). Empty: the window has no jobs.
        std::function<std::optional<FactoryJob>(const std::vector<std::string>& ports,
                                                std::string& refusal)>
            job;
    };
    static constexpr int kMostRows = 8;

    explicit CFactoryDlg(Context context);
    ~CFactoryDlg();  // stops every port and waits for them
    CFactoryDlg(const CFactoryDlg&) = delete;
    CFactoryDlg& operator=(const CFactoryDlg&) = delete;

    void RunModal(HWND owner);
    HWND Create(HWND owner);
    HWND Handle() const { return window_; }
    bool Ended() const { return ended_; }

    bool Running() const { return !stations_.empty(); }
    int RowCount() const { return static_cast<int>(rows_.size()); }
    const ui::FactorySocketsModel& Model() const { return model_; }
    // The controls of row `row`: its port field, state, bar, counts and 删除.
    struct RowControls {
        HWND port = nullptr, state = nullptr, bar = nullptr, counts = nullptr, remove = nullptr;
    };
    const RowControls& Row(int row) const { return rows_.at(static_cast<size_t>(row)); }

  private:
    static INT_PTR CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    INT_PTR Handle(UINT message, WPARAM wParam, LPARAM lParam);
    void OnInitDialog();
    void AddRow(const std::string& port);
    void RemoveRow(int row);
    void PlaceRows();
    void ShowRow(int row);
    void EnableControls();
    void OnStartAll();
    void OnStopAll();
    void StationFinished();
    void StopAndWait();
    void OnClose();
    std::vector<std::string> PortNames() const;
    std::string RowPortPath(int row) const;
    int Scaled(int units, bool vertical) const;

    Context context_;
    ui::FactorySocketsModel model_;
    ui::PostingObserver listener_;  // the stations' events, into the model on the window thread
    std::unique_ptr<StationObserver> recorded_;  // the listener, through the record
    std::vector<std::unique_ptr<Station>> stations_;
    std::vector<RowControls> rows_;
    int finishedStations_ = 0;
    HWND window_ = nullptr;
    HFONT font_ = nullptr;
    bool modal_ = false;
    bool ended_ = false;
};

}  // namespace pellrun::win32
