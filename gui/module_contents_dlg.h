// CModuleContentsDlg: what the connected module holds. Lists the recordings of its file table and
// lets the operator play one on the module, hear one on the PC, export them all as WAV files and
// compare the module with a folder. It only reads the module (and sends the play command).
//
// It draws a ui::ModuleContentsModel. Reads run on the window's module controller, holding the
// port's exchange lock; the window stays usable, a progress bar shows long reads and "停止" stops
// them between two frames.
#pragma once

#include <QDialog>
#include <QPointer>
#include <QProgressBar>
#include <QString>
#include <QTemporaryDir>
#include <atomic>
#include <functional>
#include <memory>

#include "core/download/flash_reader.h"
#include "core/download/module_reader.h"
#include "gui/sound_player.h"
#include "ui/module_contents_model.h"
#include "ui/module_controller.h"

class QLabel;
class QPushButton;
class QTableWidget;

namespace pellrun {
class SerialPort;
}

namespace pellrun::gui {

class CModuleContentsDlg : public QDialog {
    Q_OBJECT
  public:
    // `module`: the window's module controller, which runs the reads. `deviceId`: the address of
    // the play command. `player`: the preview player (may be null).
    CModuleContentsDlg(ui::ModuleController& module, int deviceId, CSoundPlayer* player,
                       QWidget* parent = nullptr);
    ~CModuleContentsDlg() override;  // asks a read in progress to stop

    // Reads the table again.
    void ReadTable();
    // Where 与文件夹比较's chooser starts: the window's recording folder.
    void SetRecordingFolder(const QString& folder) { recordingFolder_ = folder; }

    bool Busy() const { return busy_; }
    const ui::ModuleContentsModel& Model() const { return model_; }
    const pellrun::FileTable& Table() const { return model_.Table(); }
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
    void ShowStatus();

    void OnPlayOnModule();
    void OnPreview();
    void OnExport();
    void OnCompare();
    std::shared_ptr<const pellrun::LayoutPlan> PlanForComparison(const QString& folder);
    void ShowComparison(const pellrun::LayoutPlan& plan,
                        const pellrun::FolderComparison& comparison);
    void OnStop();
    bool PreviewPlaying() const;
    void OnPreviewEnded(CSoundPlayer::PlaybackEnd end);

    // Runs `work` on the module controller with the port's exchange; `done` then runs on the
    // window thread with its value. Refused (false) while another exchange is under way; a port
    // held by a download is told.
    template <typename Value>
    bool RunJob(std::function<Value(pellrun::SerialPort&, const std::atomic<int>&)> work,
                std::function<void(const Value&)> done);
    void FinishJob();
    QPointer<QProgressBar> Bar() const { return progress_; }

    ui::ModuleController& module_;
    int deviceId_;
    CSoundPlayer* player_;
    bool busy_ = false;
    QString recordingFolder_;
    ui::ModuleContentsModel model_;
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
