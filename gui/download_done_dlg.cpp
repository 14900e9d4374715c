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

CDownloadDoneDlg::CDownloadDoneDlg(ui::CompletionPromptModel prompt, QWidget* parent)
    : QDialog(parent), model_(std::move(prompt)) {
    SetUpDialogFrame(this, QStringLiteral("下载完成"), 207, 111);

    headline_ =
        NewLabel(this, QString::fromStdString(model_.Headline()), DialogUnitRect(20, 15, 167, 10));
    headline_->setObjectName(QStringLiteral("headline"));
    headline_->setAlignment(Qt::AlignHCenter);
    checked_ = NewLabel(this, QString::fromStdString(model_.CheckedText()),
                        DialogUnitRect(20, 30, 167, 10));
    checked_->setObjectName(QStringLiteral("checkedLabel"));
    checked_->setAlignment(Qt::AlignHCenter);
    checked_->setVisible(!model_.CheckedText().empty());
    QLabel* advice = NewLabel(this, QString::fromUtf8(ui::CompletionPromptModel::Advice()),
                              DialogUnitRect(39, 48, 143, 26));
    advice->setWordWrap(true);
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
    connect(continue_, &QPushButton::clicked, this, [this] { Choose(true); });
    connect(finish_, &QPushButton::clicked, this, [this] { Choose(false); });
    connect(this, &QDialog::rejected, this, [this] { model_.Close(); });
}

QString CDownloadDoneDlg::Headline() const {
    return headline_->text();
}

QString CDownloadDoneDlg::CheckedText() const {
    return checked_->text();
}

void CDownloadDoneDlg::Choose(bool continueDownload) {
    model_.Choose(continueDownload);
    accept();
}

}  // namespace pellrun::gui
