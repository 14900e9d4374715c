// CDownloadDoneDlg: after a module, go on with the next module or finish. It draws a
// ui::CompletionPromptModel: the headline says what the module came to.
#pragma once

#include <QDialog>

#include "ui/download_prompts.h"

class QLabel;
class QPushButton;

namespace pellrun::gui {

class CDownloadDoneDlg : public QDialog {
    Q_OBJECT
  public:
    explicit CDownloadDoneDlg(ui::CompletionPromptModel prompt, QWidget* parent = nullptr);

    const ui::CompletionPromptModel& Model() const { return model_; }
    // The pass count, kept but never shown.
    int Count() const { return model_.Count(); }
    QString Headline() const;
    // How the module was checked, under the headline ("完整校验，修复 1 次").
    QString CheckedText() const;

    // 1 for "继续下载", 0 for "结束下载" and every other way of closing.
    int ContinueResult() const { return model_.ContinueResult() ? 1 : 0; }

    QPushButton* ContinueButton() const { return continue_; }
    QPushButton* FinishButton() const { return finish_; }

  private:
    void Choose(bool continueDownload);

    ui::CompletionPromptModel model_;
    QPushButton* continue_ = nullptr;
    QPushButton* finish_ = nullptr;
    QLabel* headline_ = nullptr;
    QLabel* checked_ = nullptr;
};

}  // namespace pellrun::gui
