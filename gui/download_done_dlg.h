// CDownloadDoneDlg: after a module is done, go on with the next module or finish.
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace pellrun::gui {

class CDownloadDoneDlg : public QDialog {
    Q_OBJECT
  public:
    explicit CDownloadDoneDlg(QWidget* parent = nullptr);

    // The pass count, kept but never shown.
    void SetCount(int count) { count_ = count; }
    int Count() const { return count_; }
    // How the module was checked, shown under "恭喜你，下载完成!" ("完整校验，修复 1 次").
    void SetCheckedText(const QString& text);
    QString CheckedText() const;

    // 1 for "继续下载", 0 for "结束下载" and every other way of closing.
    int ContinueResult() const { return continueResult_; }

    QPushButton* ContinueButton() const { return continue_; }
    QPushButton* FinishButton() const { return finish_; }

  private:
    void Choose(int result);

    int continueResult_ = 0;
    int count_ = 0;
    QPushButton* continue_ = nullptr;
    QPushButton* finish_ = nullptr;
    QLabel* checked_ = nullptr;
};

}  // namespace pellrun::gui
