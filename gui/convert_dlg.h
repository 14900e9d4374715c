// CConvertDlg: converts recordings the module cannot play into a chosen folder, with a progress
// bar and a line per file. The conversion runs on a thread of its own; the originals are only
// read.
#pragma once

#include <QDialog>
#include <atomic>
#include <filesystem>
#include <thread>
#include <vector>

#include "core/audio/convert.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace pellrun::gui {

class CConvertDlg : public QDialog {
    Q_OBJECT
  public:
    CConvertDlg(std::vector<std::filesystem::path> sources, std::filesystem::path folder,
                QWidget* parent = nullptr);
    ~CConvertDlg() override;

    // Starts the conversion with the chosen format and normalisation ("开始").
    void Start();
    bool Running() const { return running_; }
    bool Finished() const { return finished_; }
    // How many files are now in the folder ready for the module (converted or copied).
    int ReadyCount() const { return readyCount_; }
    // What became of each source, once finished.
    const std::vector<audio::ConvertResult>& Outcomes() const { return outcomes_; }
    const std::vector<std::filesystem::path>& Sources() const { return sources_; }

    QComboBox* FormatBox() const { return format_; }
    QCheckBox* NormalizeBox() const { return normalize_; }
    QPushButton* StartButton() const { return start_; }
    QPushButton* CloseButton() const { return close_; }
    QProgressBar* Progress() const { return progress_; }
    QPlainTextEdit* Results() const { return results_; }

  signals:
    void conversionFinished();

  public slots:
    void reject() override;  // ignored while the conversion runs

  private:
    void ShowProgress(const audio::ConvertProgress& progress);
    void ShowResults(const std::vector<audio::ConvertResult>& results);

    std::vector<std::filesystem::path> sources_;
    std::filesystem::path folder_;
    std::thread worker_;
    bool running_ = false;
    bool finished_ = false;
    int readyCount_ = 0;
    std::vector<audio::ConvertResult> outcomes_;

    QComboBox* format_ = nullptr;
    QCheckBox* normalize_ = nullptr;
    QLabel* current_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QPlainTextEdit* results_ = nullptr;
    QPushButton* start_ = nullptr;
    QPushButton* close_ = nullptr;
};

// The result of one file as the dialog shows it.
QString ConvertResultLine(const audio::ConvertResult& result);

}  // namespace pellrun::gui
