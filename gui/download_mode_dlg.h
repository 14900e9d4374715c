// CDownloadModeDlg: before a download, full speed or playing each recording while it is written,
// and how each module is checked afterwards (快速校验 / 完整校验 / 不校验).
#pragma once

#include <QDialog>

#include "core/download/verify_mode.h"

class QPushButton;
class QRadioButton;

namespace pellrun::gui {

class CDownloadModeDlg : public QDialog {
    Q_OBJECT
  public:
    enum Mode { kNoMode, kFullSpeed, kPlayWhileDownloading };

    explicit CDownloadModeDlg(QWidget* parent = nullptr);

    // "全速下载", "播放下载", or kNoMode for every other way of closing.
    Mode DownloadMode() const { return downloadMode_; }

    // The verification choice the dialog opens with (the remembered one), and the one taken.
    void SetVerifyMode(pellrun::VerifyMode mode);
    pellrun::VerifyMode ChosenVerifyMode() const;

    QPushButton* FullSpeedButton() const { return fullSpeed_; }
    QPushButton* PlayButton() const { return play_; }
    QRadioButton* VerifyButton(pellrun::VerifyMode mode) const;

  private:
    void Choose(Mode mode);

    Mode downloadMode_ = kNoMode;
    QPushButton* fullSpeed_ = nullptr;
    QPushButton* play_ = nullptr;
    QRadioButton* quick_ = nullptr;
    QRadioButton* full_ = nullptr;
    QRadioButton* off_ = nullptr;
};

}  // namespace pellrun::gui
