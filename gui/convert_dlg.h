// CConvertDlg: converts recordings the module cannot play into a chosen folder, with a progress
// bar and a line per file; "添加文件…" adds files from any folder. It draws a ui::ConvertModel; the
// conversion runs on a thread of its own, and the originals are only read.
#pragma once

#include <QDialog>
#include <filesystem>
#include <thread>
#include <vector>

#include "core/audio/convert.h"
#include "ui/convert_model.h"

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
    // The file chooser opens first in `pickFolder`.
    CConvertDlg(std::vector<std::filesystem::path> sources, std::filesystem::path folder,
                std::filesystem::path pickFolder = {}, QWidget* parent = nullptr);
    ~CConvertDlg() override;

    // Starts the conversion with the chosen format and normalisation ("开始").
    void Start();
    // "添加文件…": files chosen in any folder join the list.
    void AddFiles();
    const ui::ConvertModel& Model() const { return model_; }
    bool Running() const { return model_.Running(); }
    bool Finished() const { return model_.Finished(); }
    int ReadyCount() const { return model_.ReadyCount(); }
    const std::vector<audio::ConvertResult>& Outcomes() const { return model_.Outcomes(); }
    const std::vector<std::filesystem::path>& Sources() const { return model_.Sources(); }

    QComboBox* FormatBox() const { return format_; }
    QCheckBox* NormalizeBox() const { return normalize_; }
    QPushButton* AddButton() const { return add_; }
    QPushButton* StartButton() const { return start_; }
    QPushButton* CloseButton() const { return close_; }
    QProgressBar* Progress() const { return progress_; }
    QPlainTextEdit* Results() const { return results_; }

  signals:
    void conversionFinished();

  public slots:
    void reject() override;  // ignored while the conversion runs

  private:
    void ShowSources();
    void ShowState();

    ui::ConvertModel model_;
    std::thread worker_;

    QComboBox* format_ = nullptr;
    QCheckBox* normalize_ = nullptr;
    QLabel* current_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QPlainTextEdit* results_ = nullptr;
    QPushButton* add_ = nullptr;
    QPushButton* start_ = nullptr;
    QPushButton* close_ = nullptr;
};

}  // namespace pellrun::gui
