// CDownloadModeDlg: before a download, full speed or playing each recording while it is written,
// and how each module is checked afterwards (完整校验 / 快速校验 / 不校验). It draws and fills a
// ui::DownloadModeModel.
#pragma once

#include <QDialog>
#include <vector>

#include "core/download/verify_mode.h"
#include "ui/download_prompts.h"

class QPushButton;
class QRadioButton;

namespace pellrun::gui {

class CDownloadModeDlg : public QDialog {
    Q_OBJECT
  public:
    using Mode = ui::DownloadMode;
    static constexpr Mode kNoMode = Mode::None;
    static constexpr Mode kFullSpeed = Mode::FullSpeed;
    static constexpr Mode kPlayWhileDownloading = Mode::PlayWhileDownloading;

    // `remembered`: the verification choice it opens with.
    explicit CDownloadModeDlg(QWidget* parent = nullptr,
                              pellrun::VerifyMode remembered = pellrun::VerifyMode::Full);

    const ui::DownloadModeModel& Model() const { return model_; }
    // "全速下载", "播放下载", or kNoMode for every other way of closing.
    Mode DownloadMode() const { return model_.Mode(); }
    pellrun::VerifyMode ChosenVerifyMode() const { return model_.Verify(); }

    QPushButton* FullSpeedButton() const { return fullSpeed_; }
    QPushButton* PlayButton() const { return play_; }
    QRadioButton* VerifyButton(pellrun::VerifyMode mode) const;

  private:
    void Choose(Mode mode);

    ui::DownloadModeModel model_;
    QPushButton* fullSpeed_ = nullptr;
    QPushButton* play_ = nullptr;
    std::vector<QRadioButton*> verify_;  // in the order of ui::kVerifyChoices
};

}  // namespace pellrun::gui
