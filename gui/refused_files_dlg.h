// CRefusedFilesDlg: asked once before a download whose folder holds files that cannot be
// written: lists each with its reason; "继续下载" leaves their numbers empty, "取消" starts
// nothing.
#pragma once

#include <QDialog>

class QPlainTextEdit;
class QPushButton;

namespace pellrun {
struct LayoutPlan;
}

namespace pellrun::gui {

class CRefusedFilesDlg : public QDialog {
    Q_OBJECT
  public:
    explicit CRefusedFilesDlg(const pellrun::LayoutPlan& plan, QWidget* parent = nullptr);

    QPushButton* ContinueButton() const { return continue_; }
    QPushButton* CancelButton() const { return cancel_; }
    QString ListedText() const;

  private:
    QPlainTextEdit* list_ = nullptr;
    QPushButton* continue_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

}  // namespace pellrun::gui
