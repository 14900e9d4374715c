// CMainDlg: the main window from template 102, with menu 132, the toolbar of six buttons, the
// recording list and the bottom status row.
#pragma once

#include <array>
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/download/folder_listing.h"
#include "core/download/station.h"
#include "core/link/trace_file.h"
#include "ui/main_window_model.h"
#include "ui/module_controller.h"
#include "ui/operator_texts.h"
#ifdef PELLRUN_HAS_JOB
#include "ui/job_model.h"
#endif

#ifdef PELLRUN_HAS_AUDIO
#include "win32/convert_dlg.h"
#endif
#include "win32/bench_entry_view.h"
#include "win32/download_front.h"
#include "win32/factory_dlg.h"
#include "win32/folder_browser.h"
#include "win32/list_ctrl_cl.h"
#include "win32/module_exchanges.h"
#include "win32/sound_player.h"
#include "win32/text.h"
#ifdef PELLRUN_HAS_RECORD
#include "win32/window_record.h"
#endif
#include "win32/win32_api.h"

namespace pellrun::win32 {

class CSettingsDlg;

// The toolbar's command table, in button order.
inline constexpr std::array<int, 6> kToolbarCommands = {32771, 32779, 32782, 32783, 32784, 32773};

// Asks for the support trace's file, `suggested` first; nothing when cancelled. The system's save
// box by default; tests put their own in place.
using TraceFileChooser = std::function<std::optional<std::filesystem::path>(
    HWND owner, const std::filesystem::path& suggested)>;
std::optional<std::filesystem::path> ChooseTraceFile(HWND owner,
                                                     const std::filesystem::path& suggested);

// Asks for a production job's file: one to open, or (`saving`) where to save a new one,
// `suggested` first; nothing when cancelled. The system's boxes by default; tests put their own
// in place.
using JobFileChooser = std::function<std::optional<std::filesystem::path>(
    HWND owner, const std::filesystem::path& suggested, bool saving)>;
std::optional<std::filesystem::path> ChooseJobFile(HWND owner,
                                                   const std::filesystem::path& suggested,
                                                   bool saving);

class CMainDlg {
  public:
    explicit CMainDlg(std::string settingsPath);
    ~CMainDlg();

    // Runs the window until it ends (the program's own loop).
    int RunModal();
    // Opens the window without a loop of its own, for a caller that dispatches (tests).
    HWND Create();
    HWND Handle() const { return window_; }
    HWND Toolbar() const { return toolbar_; }
    CListCtrlCl& List() { return list_; }
    bool Ended() const { return ended_; }

    // Command `command` (0: none) runs once the window is up.
    void GiveCommandOnOpening(int command) { openingCommand_ = command; }
    void SetFolderChooser(FolderChooser chooser) { chooseFolder_ = std::move(chooser); }
    // Where 打开's browser opens: the folder opened last, as settings.ini remembers it.
    std::filesystem::path FolderToBrowseFrom() const;
    void SetTraceFileChooser(TraceFileChooser chooser) { chooseTrace_ = std::move(chooser); }
#ifdef PELLRUN_HAS_AUDIO
    void SetConvertChoosers(ConvertChoosers choosers) {
        convertChoosers_ = std::move(choosers);
    }
#endif
    void SetJobFileChooser(JobFileChooser chooser) {
        chooseJob_ = std::move(chooser);
    }
    // The job at `path` opens once the window is up (`pellrun --job FILE`); a refusal is shown.
    void OpenJobOnOpening(std::filesystem::path path) {
        openingJob_ = std::move(path);
    }
    const std::filesystem::path& RecordingFolder() const {
        return folder_;
    }
    ui::MainWindowModel& Model() {
        return model_;
    }
    ui::ModuleController& Controller() {
        return *controller_;
    }
    CModuleExchanges& Exchanges() {
        return *exchanges_;
    }
    Station& DownloadStation() {
        return *station_;
    }
    CSoundPlayer& SoundPlayer() {
        return player_;
    }
    CBenchEntryView& BenchEntry() {
        return *bench_;
    }

    // Runs `event` on the window thread; dropped once the window is gone. Any thread.
    void PostEvent(std::function<void()> event);
    bool OnWindowThread() const;

    // What 多路下载 is opened with: the listed folder, or the open job.
    CFactoryDlg::Context FactoryContext();
    // The open 多路下载, or null.
    CFactoryDlg* FactoryDialog() const;

    // A pixel length of the layout at 96 dpi, at the window's own resolution.
    int Scaled(int pixels) const;

#ifdef PELLRUN_HAS_JOB
    // The production job the window runs; closed: the free mode.
    ui::JobModel& Job() {
        return job_;
    }
#endif

  private:
    static INT_PTR CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    INT_PTR Handle(UINT message, WPARAM wParam, LPARAM lParam);

    void OnInitDialog();
    void CreateToolbar();
    void SetUpList();
    void PlacePathRow();
    void FitToScreen();
    // How a control follows what FitToScreen takes away (bits of Shift).
    struct Shift {
        enum : unsigned { None = 0, Right = 1, Down = 2, Narrower = 4, Shorter = 8 };
    };
    void MoveControl(int id, int x, int y, int width, int height, unsigned shift = Shift::None);
    void OnCommand(int command);
    bool Refused(ui::Command command);
    void OnSysCommand(WPARAM command, LPARAM lParam);
    void OnOpenFolder();
    void OnDeviceConnect();
    void OnDeviceSet();
    void OnPlayTest();
    void OnDownload();
    void OnDownloadStop();
    void RecordModules(const DownloadJob& job);
    std::unique_ptr<StationObserver> AttachRecord(
        StationObserver& front, const DownloadJob& job, const std::vector<std::string>& ports,
        std::function<std::string(int station)> takeSerial = {});
    ProductionRecord* Record();
    void PlaceBenchRow();
    void OnFactoryDownload();
    void OnProductionRecord();
    void OnTraceToFile();
    void OnModuleContents();
    void OnConvert();  // main_dlg_convert.cpp
    void StopDownload();
    bool ConfirmExit();
    void OnChannelSet();
    // Production jobs (main_dlg_job.cpp): 文件 → 打开作业…, 新建作业…, 关闭作业; the job's
    // hold on the folder, the settings dialogs, 录音下载 and 多路下载. Without jobs in the build
    // no job is ever open.
    void SetUpJobs();
    void OnOpenJob();
    void OnNewJob();
    void OnCloseJob();
    bool OpenJob(const std::filesystem::path& path);
    bool JobLocked();
    void ShowJob();
    void PlaceStatusRow();
    void RefreshJobDeviceId();
    std::wstring StatusLine() const;
    bool JobHoldsFolder();
    bool JobOpen() const;
    // The dialog of the other layout is refused (shown); true when refused.
    bool JobRefusesSettings(ui::SettingsLayout layout);
    // The job's settings held in the dialog; false without a job.
    bool HoldSettingsToJob(CSettingsDlg& dialog) const;
    // `download` set up from the job; false when refused (shown).
    bool PrepareJobDownload(DownloadJob& download);
    StationOptions JobStationOptions() const;
    std::optional<FactoryJob> FactoryJobFor(const std::vector<std::string>& ports,
                                            std::string& refusal);
    void ConnectWithDialog();
    void FinishConnecting(const ui::ConnectOutcome& outcome, const ui::ConnectRequest& request);
    void ShowConnection();
    void RunEvent(LPARAM event);
    void ShowRows();
    void ShowCapacity();
    std::optional<COLORREF> CellColour(int row, int column) const;
    INT_PTR ColourStatic(HDC dc, HWND control) const;
    void AddColoursTip();
    void ShowRowTip(NMLVGETINFOTIPW& tip) const;
    void OnAbout();
    void OnInstructions();
    void OnExit();
    void OnClose();
    void OnResetCounter();
    void OnModelChange(ui::Change change);
    void ShowCounterProblem();
    void UpdateCounterLabel();
    void End(int result);

    ui::MainWindowModel model_;
    std::string settingsPath_;
    CSoundPlayer player_;
    std::unique_ptr<CDownloadFront> front_;
#ifdef PELLRUN_HAS_RECORD
    std::unique_ptr<CWindowRecord> record_;
    std::unique_ptr<StationObserver> recorded_;  // the front, through the record
#endif
    std::unique_ptr<CBenchEntryView> bench_;  // asks the record: goes before it
    std::unique_ptr<Station> station_;        // its port is the window's, between downloads too
    std::unique_ptr<ui::ModuleController> controller_;
    std::unique_ptr<CModuleExchanges> exchanges_;  // the dialogs' exchanges, through controller_
    HWND window_ = nullptr;
    DWORD windowThread_ = 0;
    std::atomic<HWND> eventTarget_{nullptr};  // where the controller's thread posts its events
    HWND toolbar_ = nullptr;
    HIMAGELIST images_ = nullptr;
    HIMAGELIST greyImages_ = nullptr;
    HICON icon_ = nullptr;
    HICON smallIcon_ = nullptr;
    CListCtrlCl list_;
    FolderChooser chooseFolder_ = [](HWND owner, const std::filesystem::path& start) {
        return BrowseForFolder(owner, start, Wide(ui::kRecordingFolderCaption));
    };
    TraceFileChooser chooseTrace_ = ChooseTraceFile;
#ifdef PELLRUN_HAS_AUDIO
    ConvertChoosers convertChoosers_ = SystemConvertChoosers();
#endif
    JobFileChooser chooseJob_ = ChooseJobFile;
    std::filesystem::path openingJob_;
#ifdef PELLRUN_HAS_JOB
    ui::JobModel job_{settingsPath_};
#endif
    // Lives as long as the window: a transfer on a worker's thread may still report to it while
    // the item is switched off, so it is closed then, never destroyed.
    std::unique_ptr<TraceFileWriter> trace_;
    std::filesystem::path folder_;  // as the OS gave it; the model keeps its text
    SIZE squeeze_{0, 0};            // what the work area lacks of the window's size
    int openingCommand_ = 0;
    std::unique_ptr<CFactoryDlg> factory_;  // 多路下载, once opened
    bool capacityRefused_ = false;          // the capacity line is drawn red
    HWND coloursTip_ = nullptr;             // the capacity line's tooltip
    bool modal_ = false;
    bool ended_ = false;
};

}  // namespace pellrun::win32
