// CModuleContentsDlg: what the connected module holds. Lists the recordings of its file table and
// lets the operator play one on the module, hear one on the PC, export them all as WAV files and
// compare the module with a folder. It only reads the module (and sends the play command).
//
// It draws the model of a ui::ModuleContentsRun, which runs each press's read on the window's
// module controller; the window stays usable, a progress bar shows long reads and "停止" stops
// them between two frames.
#pragma once

#include <QDialog>
#include <QPointer>
#include <QProgressBar>
#include <QString>
#include <filesystem>

#include "gui/sound_player.h"
#include "ui/module_contents_run.h"

class QLabel;
class QPushButton;
class QTableWidget;

namespace pellrun::gui {

class CModuleContentsDlg : public QDialog, private ui::ContentsView {
    Q_OBJECT
  public:
    // `module`: the window's module controller, which runs the reads. `deviceId`: the address of
    // the play command. `player`: the preview player (may be null).
    CModuleContentsDlg(ui::ModuleController& module, int deviceId, CSoundPlayer* player,
                       QWidget* parent = nullptr);
    ~CModuleContentsDlg() override;  // asks a read in progress to stop

    // Reads the table again.
    void ReadTable() { run_.ReadTable(); }
    // Where 与文件夹比较's chooser starts: the window's recording folder.
    void SetRecordingFolder(const QString& folder) { recordingFolder_ = folder; }

    bool Busy() const { return run_.Busy(); }
    const ui::ModuleContentsModel& Model() const { return run_.Model(); }
    const pellrun::FileTable& Table() const { return Model().Table(); }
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

    void OnExport();
    void OnCompare();
    void OnPreviewEnded(CSoundPlayer::PlaybackEnd end);

    // What the run asks of the dialog.
    void Redraw(bool rows) override;
    void ShowProgress(int percent) override;
    void Tell(const ui::Notice& notice) override;
    bool Ask(const std::string& question) override;
    ui::PlayStart Play(const std::filesystem::path& file) override;
    void StopPlaying() override;
    void Ended() override { emit JobFinished(); }

    CSoundPlayer* player_;
    QString recordingFolder_;

    QTableWidget* list_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QLabel* status_ = nullptr;
    QPushButton* playOnModule_ = nullptr;
    QPushButton* preview_ = nullptr;
    QPushButton* export_ = nullptr;
    QPushButton* compare_ = nullptr;
    QPushButton* stop_ = nullptr;
    QPushButton* close_ = nullptr;
    ui::ModuleContentsRun run_;  // last: it stops its read before the widgets go
};

}  // namespace pellrun::gui
