// CModuleContentsDlg: what the connected module holds. Lists the recordings of its file table and
// lets the operator play one on the module, hear one on the PC, export them all as WAV files and
// compare the module with a folder. It only reads the module (and sends the play command).
//
// Reads run on a thread of the dialog that holds the port's exchange lock; the window stays
// usable, a progress bar shows long reads and "停止" stops them between two frames.
#pragma once

#include <QDialog>
#include <QString>
#include <QTemporaryDir>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "core/download/flash_reader.h"
#include "core/download/module_reader.h"
#include "gui/sound_player.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QTableWidget;

namespace pellrun {
class SerialPort;
}

namespace pellrun::gui {

class CModuleContentsDlg : public QDialog {
    Q_OBJECT
  public:
    // `deviceId`: the address of the play command. `player`: the preview player (may be null).
    CModuleContentsDlg(pellrun::SerialPort& port, int deviceId, CSoundPlayer* player,
                       QWidget* parent = nullptr);
    ~CModuleContentsDlg() override;  // stops and joins a read in progress

    // Reads the table again.
    void ReadTable();

    bool Busy() const { return worker_.joinable(); }
    const pellrun::FileTable& Table() const { return table_; }
    // The number of the selected recording, 0 for none.
    int SelectedNumber() const;
    void SelectNumber(int number);

    QTableWidget* RecordingTable() const { return list_; }
    QProgressBar* ProgressBar() const { return progress_; }
    QLabel* StatusLabel() const { return status_; }
    QPushButton* PlayOnModuleButton() const { return playOnModule_; }
    QPushButton* PreviewButton() const { return preview_; }
    QPushButton* ExportButton() const { return export_; }
    QPushButton* CompareButton() const { return compare_; }
    QPushButton* StopButton() const { return stop_; }
    QPushButton* CloseButton() const { return close_; }

  signals:
    // A job has ended and its outcome is shown.
    void JobFinished();

  protected:
    void reject() override;

  private:
    void CreateControls();
    void UpdateButtons();
    void ShowTable();
    void SetStatus(const QString& text);
    QString ReadFailureText(const pellrun::LinkResult& link, std::uint32_t address) const;

    void OnPlayOnModule();
    void OnPreview();
    void OnExport();
    void OnCompare();
    std::shared_ptr<const pellrun::LayoutPlan> PlanForComparison(const QString& folder);
    void ShowComparison(const pellrun::FolderComparison& comparison);
    void ShowComparedRows(const pellrun::LayoutPlan& plan,
                          const pellrun::FolderComparison& comparison);
    void OnStop();
    bool PreviewPlaying() const;
    void OnPreviewEnded(CSoundPlayer::PlaybackEnd end);

    // Runs `job` on the dialog's thread with the port's exchange; `done` then runs on the window
    // thread. Refused (false) while another job runs or another exchange holds the port.
    bool RunJob(std::function<void()> job, std::function<void()> done);
    void FinishJob(const std::function<void()>& done);
    pellrun::FlashReadOptions ReadOptions();

    pellrun::SerialPort& port_;
    int deviceId_;
    CSoundPlayer* player_;
    std::thread worker_;
    std::atomic<int> stop_flag_{0};
    pellrun::FileTable table_;
    std::unique_ptr<QTemporaryDir> previewFolder_;

    QTableWidget* list_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QLabel* status_ = nullptr;
    QPushButton* playOnModule_ = nullptr;
    QPushButton* preview_ = nullptr;
    QPushButton* export_ = nullptr;
    QPushButton* compare_ = nullptr;
    QPushButton* stop_ = nullptr;
    QPushButton* close_ = nullptr;
};

}  // namespace pellrun::gui
