// CRefusedFilesDlg: asked once before a download whose folder holds files that cannot be
// written: lists each with its reason; "继续下载" leaves their numbers empty, "取消" starts
// nothing, and "转换格式…" (offered where audio conversion is built, when some files are refused
// for their format) ends the dialog with kConvertChosen instead of starting the download.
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
    static constexpr int kConvertChosen = 2;  // exec()'s result for "转换格式…"

    // `offerConversion` false: never "转换格式…" (a caller that cannot convert).
    explicit CRefusedFilesDlg(const pellrun::LayoutPlan& plan, bool offerConversion = true,
                              QWidget* parent = nullptr);

    QPushButton* ContinueButton() const { return continue_; }
    QPushButton* CancelButton() const { return cancel_; }
    QPushButton* ConvertButton() const { return convert_; }  // null when not offered
    QString ListedText() const;

  private:
    void PlaceButtons(bool offerConversion);

    QPlainTextEdit* list_ = nullptr;
    QPushButton* continue_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* convert_ = nullptr;
};

}  // namespace pellrun::gui
