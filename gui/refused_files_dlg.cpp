#include "gui/refused_files_dlg.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include "core/download/layout_plan.h"
#include "gui/controls/dialog_frame.h"
#include "gui/dialog_units.h"
#include "ui/main_window_model.h"

namespace pellrun::gui {

CRefusedFilesDlg::CRefusedFilesDlg(const pellrun::LayoutPlan& plan, bool offerConversion,
                                   QWidget* parent)
    : QDialog(parent) {
    SetUpDialogFrame(this, QStringLiteral("录音下载"), 240, 150);

    auto* heading = new QLabel(QString::fromUtf8(pellrun::kRefusedRowsHeading), this);
    heading->setGeometry(DialogUnitRect(10, 8, 220, 10));
    list_ = new QPlainTextEdit(this);
    list_->setObjectName(QStringLiteral("refusedList"));
    list_->setReadOnly(true);
    list_->setLineWrapMode(QPlainTextEdit::NoWrap);
    list_->setPlainText(QString::fromStdString(pellrun::RefusedRowsText(plan)).trimmed());
    list_->setGeometry(DialogUnitRect(10, 22, 220, 92));

    continue_ = new QPushButton(QStringLiteral("继续下载"), this);
    continue_->setObjectName(QStringLiteral("continueButton"));
    cancel_ = new QPushButton(QStringLiteral("取消"), this);
    cancel_->setObjectName(QStringLiteral("cancelButton"));
    connect(continue_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
#ifdef PELLRUN_HAS_AUDIO
    if (offerConversion && ui::HasRowsToConvert(plan)) {
        convert_ = new QPushButton(QStringLiteral("转换格式…"), this);
        convert_->setObjectName(QStringLiteral("convertButton"));
        connect(convert_, &QPushButton::clicked, this, [this] { done(kConvertChosen); });
    }
#endif
    PlaceButtons(convert_ != nullptr);
    cancel_->setDefault(true);  // Enter does not write a module by accident
    cancel_->setFocus();
}

void CRefusedFilesDlg::PlaceButtons(bool offerConversion) {
    if (!offerConversion) {
        continue_->setGeometry(DialogUnitRect(40, 120, 59, 22));
        cancel_->setGeometry(DialogUnitRect(140, 120, 59, 22));
        return;
    }
    continue_->setGeometry(DialogUnitRect(15, 120, 59, 22));
    convert_->setGeometry(DialogUnitRect(90, 120, 59, 22));
    cancel_->setGeometry(DialogUnitRect(165, 120, 59, 22));
}

QString CRefusedFilesDlg::ListedText() const {
    return list_->toPlainText();
}

}  // namespace pellrun::gui
