// CDownloadModeDlg: before a download, full speed or playing each recording while it is written.
#pragma once

#include <QDialog>

class QPushButton;

namespace pellrun::gui {

class CDownloadModeDlg : public QDialog {
    Q_OBJECT
  public:
    static constexpr int kNoMode = 0;
    static constexpr int kFullSpeed = 1;
    static constexpr int kPlayWhileDownloading = 2;

    explicit CDownloadModeDlg(QWidget* parent = nullptr);

    // 1 "全速下载", 2 "播放下载", 0 for every other way of closing.
    int DownloadMode() const { return downloadMode_; }

    QPushButton* FullSpeedButton() const { return fullSpeed_; }
    QPushButton* PlayButton() const { return play_; }

  private:
    void Choose(int mode);

    int downloadMode_ = kNoMode;
    QPushButton* fullSpeed_ = nullptr;
    QPushButton* play_ = nullptr;
};

}  // namespace pellrun::gui
