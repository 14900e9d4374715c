// "多路下载": several modules at once, one row per port. Each port runs its own engine on its own
// thread and exchanges modules hands-free: when a row says "完成" the operator takes the module
// away and plugs in the next, and the row goes on by itself. Each row names its socket (the
// port's label, kept per stable path with the command line's) and can make its module play its
// first recording (识别), so the operator hears which socket a row is.
#pragma once

#include <QDialog>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/download/folder_listing.h"
#include "core/download/station.h"
#include "core/download/verify_mode.h"
#include "gui/controls/elided_label.h"
#include "ui/bench_entry_model.h"
#include "ui/factory_run.h"

class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace pellrun::gui {

class CMainDlg;

inline constexpr const char* kFactoryDownloadTitle = "多路下载";
// The main window's "录音下载" while this window loads modules.
inline constexpr const char* kFactoryBusyText = "正在多路下载，请先全部停止";

// What every port of 多路下载 runs under a production job: the download set up from the job, where
// each module's ID comes from (null: the job's one ID), and the job as the record names it.
struct FactoryJob {
    DownloadJob download;
    DeviceIdSource* deviceIds = nullptr;
    std::string name;
    std::string sha256;
};
// The job for stations on `ports`, or none without a job; `refusal` says why it cannot run.
using FactoryJobSetUp = std::function<std::optional<FactoryJob>(
    const std::vector<std::string>& ports, std::string& refusal)>;

class FactoryDownloadDlg : public QDialog {
    Q_OBJECT
  public:
    // What the window takes from the main window.
    struct Context {
        std::function<QString()> folder;         // the recording folder
        std::function<bool()> mainDownloadRuns;  // the main window's single download has a worker
        std::function<QString()> settingsPath;   // settings.ini; empty: nothing remembered
        std::function<VerifyMode()> verifyMode;  // how each module is read back; empty: full
        std::function<void()> moduleDone;        // a module is done: it counts in the window
        FactoryJobSetUp job;                     // the main window's open job; empty: none
        // The main window's bench entry: each row's scanned serial is held there for its
        // socket's next module, as the window's own is; null: no serials.
        ui::BenchEntryModel* bench = nullptr;
    };

    explicit FactoryDownloadDlg(Context context, QWidget* parent = nullptr);
    ~FactoryDownloadDlg() override;  // stops every port and waits for them

    bool Running() const { return run_.Running(); }

    void OnStartAll();
    void OnStopAll();  // never blocks: the rows stop on their own threads
    void AddRow(const QString& port);
    void RemoveRow(int row);
    // The row's module plays its first recording; the row's state says how that went. Never
    // blocks, and does nothing while the ports download.
    void OnIdentify(int row);

    int RowCount() const { return static_cast<int>(rows_.size()); }
    bool Identifying(int row) const { return run_.Identifying(row); }
    QComboBox* PortField(int row) const { return rows_.at(row).port; }
    QLineEdit* LabelField(int row) const { return rows_.at(row).label; }
    QLineEdit* SerialField(int row) const { return rows_.at(row).serial; }
    QPushButton* IdentifyButton(int row) const { return rows_.at(row).identify; }
    QLabel* StateLabel(int row) const { return rows_.at(row).state; }
    QProgressBar* ProgressBar(int row) const { return rows_.at(row).progress; }
    QLabel* CountsLabel(int row) const { return rows_.at(row).counts; }
    QPushButton* StartButton() const { return startButton_; }
    QPushButton* StopButton() const { return stopButton_; }

  signals:
    void RunEnded();
    // A row's state text changed ("正在下载 03-door.wav", "正在校验", "完成", ...).
    void StateShown(int row, const QString& text);

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    struct Row {
        int key = 0;  // stays with the row when rows above it are removed
        QComboBox* port = nullptr;
        QLineEdit* label = nullptr;
        QLineEdit* serial = nullptr;  // hidden without a bench entry
        ElidedLabel* state = nullptr;
        QProgressBar* progress = nullptr;
        QLabel* counts = nullptr;
        QPushButton* identify = nullptr;
        QPushButton* remove = nullptr;

        // In the order of the grid's columns.
        std::vector<QWidget*> Widgets() const;
    };

    void PlaceRow(int row);
    int IndexOf(int key) const;  // -1 when the row is gone
    void ShowRow(int row);
    void SetRowState(int row, const QString& text);
    void RunChanged();
    void EnableControls();
    void RememberPorts() const;
    std::string SettingsFile() const;  // empty: nothing is remembered
    std::vector<std::string> PortNames() const;
    std::string RowPortPath(int row) const;  // the port the row opens; a label is resolved
    QString RowName(int row) const;          // its label, else what its port field holds
    QString StartRefusal() const;

    void ShowLabel(int row);
    void ShowLabels();
    void OnLabelEdited(int row);
    void OnSerialEntered(int row);
    void ShowSerials();

    Context context_;
    std::vector<Row> rows_;
    QGridLayout* grid_ = nullptr;
    QPushButton* addButton_ = nullptr;
    QPushButton* startButton_ = nullptr;
    QPushButton* stopButton_ = nullptr;
#ifdef PELLRUN_HAS_RECORD
    std::unique_ptr<class WindowRecord> record_;  // outlives the run's stations
#endif
    // The sockets, their stations and 识别; its events reach the window thread.
    ui::FactoryRun run_;
    int nextRowKey_ = 0;
    bool wasRunning_ = false;
};

// The "多路下载" command of the main window: shows the window (one per main window).
void ShowFactoryDownload(CMainDlg* mainWindow);
// The main window's open production job for 多路下载 (main_dlg_job.cpp); empty when the build
// has no jobs.
FactoryJobSetUp FactoryJobOf(CMainDlg* mainWindow);
// Whether the main window's "多路下载" window is loading modules.
bool FactoryDownloadRuns(const CMainDlg* mainWindow);

}  // namespace pellrun::gui
