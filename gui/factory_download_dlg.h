// "多路下载": several modules at once, one row per port. Each port runs its own engine on its own
// thread and exchanges modules hands-free: when a row says "完成" the operator takes the module
// away and plugs in the next, and the row goes on by itself.
#pragma once

#include <QDialog>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "core/download/folder_listing.h"
#include "core/download/station.h"
#include "core/download/verify_mode.h"
#include "gui/controls/elided_label.h"

class QComboBox;
class QGridLayout;
class QLabel;
class QProgressBar;
class QPushButton;

namespace pellrun::gui {

class CMainDlg;

inline constexpr const char* kFactoryDownloadTitle = "多路下载";
// The main window's "录音下载" while this window loads modules.
inline constexpr const char* kFactoryBusyText = "正在多路下载，请先全部停止";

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
    };

    explicit FactoryDownloadDlg(Context context, QWidget* parent = nullptr);
    ~FactoryDownloadDlg() override;  // stops every port and waits for them

    bool Running() const { return !stations_.empty(); }

    void OnStartAll();
    void OnStopAll();  // never blocks: the rows stop on their own threads
    void AddRow(const QString& port);
    void RemoveRow(int row);

    int RowCount() const { return static_cast<int>(rows_.size()); }
    QComboBox* PortField(int row) const { return rows_.at(row).port; }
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
    class Listener;
    struct Row {
        QComboBox* port = nullptr;
        ElidedLabel* state = nullptr;
        QProgressBar* progress = nullptr;
        QLabel* counts = nullptr;
        QPushButton* remove = nullptr;
    };

    // What a row shows, from its station's events.
    struct RowView {
        StationPhase phase = StationPhase::Connecting;
        QString file;
        std::uint64_t done = 0;  // bytes of the folder's files written in this pass
        int modulesDone = 0;
        int modulesFailed = 0;
        QString state;
    };

    void OnEvent(int row, const std::function<void(RowView&)>& change);
    void ShowRow(int row);
    void StationFinished();
    void EnableControls();
    void RememberPorts() const;
    std::vector<std::string> PortNames() const;
    QString StartRefusal(const std::vector<std::string>& ports) const;

    Context context_;
    std::vector<Row> rows_;
    QGridLayout* grid_ = nullptr;
    QPushButton* addButton_ = nullptr;
    QPushButton* startButton_ = nullptr;
    QPushButton* stopButton_ = nullptr;
    std::unique_ptr<Listener> listener_;
    std::vector<ListedFile> files_;
    std::vector<std::uint64_t> rowStart_;
    std::uint64_t total_ = 0;
    std::vector<RowView> views_;
#ifdef PELLRUN_HAS_RECORD
    std::unique_ptr<class WindowRecord> record_;
    std::unique_ptr<StationObserver> recorded_;  // the listener, through the record
#endif
    std::vector<std::unique_ptr<Station>> stations_;
    int finishedStations_ = 0;
};

// The "多路下载" command of the main window: shows the window (one per main window).
void ShowFactoryDownload(CMainDlg* mainWindow);
// Whether the main window's "多路下载" window is loading modules.
bool FactoryDownloadRuns(const CMainDlg* mainWindow);

}  // namespace pellrun::gui
