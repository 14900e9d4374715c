/*
 * Shows that a module is finished and asks whether to go on with another. Both buttons end in
 * Choose, which stores the answer and accepts the dialog, so the caller has to read ContinueResult
 * and not the dialog's result code. The line telling how the module was checked stays hidden until
 * a non-empty text is set.
 */
#include "gui/download_done_dlg.h"

#include <QLabel>
#include <QPushButton>

#include "gui/controls/dialog_frame.h"
#include "gui/dialog_units.h"

namespace pellrun::gui {

namespace {

QLabel* NewLabel(QDialog* dialog, const QString& text, QRect rect) {
    auto* label = new QLabel(text, dialog);
    label->setGeometry(rect);
    return label;
}

}  // namespace

CDownloadDoneDlg::CDownloadDoneDlg(QWidget* parent) : QDialog(parent) {
    SetUpDialogFrame(this, QStringLiteral("下载完成"), 207, 111);

    NewLabel(this, QStringLiteral("恭喜你，下载完成!"), DialogUnitRect(65, 15, 75, 10));
    checked_ = NewLabel(this, QString(), DialogUnitRect(20, 30, 167, 10));
    checked_->setObjectName(QStringLiteral("checkedLabel"));
    checked_->setAlignment(Qt::AlignHCenter);
    checked_->hide();
    QLabel* advice =
        NewLabel(this, QStringLiteral("如果需要\"继续下载\"，请先更换模块，再点击“继续下载”。"),
                 DialogUnitRect(39, 48, 143, 26));
    advice->setWordWrap(true);
    // The two count labels share the row of the checked label (units 50 to 116 lie within its 20
    // to 187), so showing them would overprint it.
    NewLabel(this, QStringLiteral("已下载完成次数："), DialogUnitRect(50, 29, 66, 10))->hide();
    QLabel* countLabel = NewLabel(this, QString(), DialogUnitRect(125, 28, 65, 12));
    countLabel->setObjectName(QStringLiteral("countLabel"));
    countLabel->hide();

    continue_ = new QPushButton(QStringLiteral("继续下载"), this);
    continue_->setObjectName(QStringLiteral("continueButton"));
    continue_->setGeometry(DialogUnitRect(22, 76, 59, 25));
    finish_ = new QPushButton(QStringLiteral("结束下载"), this);
    finish_->setObjectName(QStringLiteral("finishButton"));
    finish_->setGeometry(DialogUnitRect(120, 76, 59, 25));
    connect(continue_, &QPushButton::clicked, this, [this] { Choose(1); });
    connect(finish_, &QPushButton::clicked, this, [this] { Choose(0); });
}

void CDownloadDoneDlg::SetCheckedText(const QString& text) {
    checked_->setText(text);
    // An empty text hides the line again.
    checked_->setVisible(!text.isEmpty());
}

QString CDownloadDoneDlg::CheckedText() const {
    return checked_->text();
}

void CDownloadDoneDlg::Choose(int result) {
    // Stored before accept(), whose signals may already lead a receiver to ask for the result.
    continueResult_ = result;
    accept();
}

}  // namespace pellrun::gui
