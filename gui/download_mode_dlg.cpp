#include "gui/download_mode_dlg.h"

#include <QPushButton>

#include "gui/controls/dialog_frame.h"
#include "gui/dialog_units.h"

namespace pellrun::gui {

namespace {

QPushButton* NewButton(QDialog* dialog, const char* text, const char* objectName, QRect rect) {
    auto* button = new QPushButton(QString::fromUtf8(text), dialog);
    button->setObjectName(QString::fromLatin1(objectName));
    button->setGeometry(rect);
    return button;
}

}  // namespace

CDownloadModeDlg::CDownloadModeDlg(QWidget* parent) : QDialog(parent) {
    SetUpDialogFrame(this, QStringLiteral("录音下载"), 187, 66);

    fullSpeed_ = NewButton(this, "全速下载", "button1019", DialogUnitRect(20, 20, 50, 25));
    play_ = NewButton(this, "播放下载", "button1020", DialogUnitRect(105, 19, 50, 25));
    // Two hidden buttons that only close the dialog, as Esc and the close box do.
    QPushButton* cancel = NewButton(this, "播放下载", "button2", DialogUnitRect(121, 34, 50, 25));
    QPushButton* other = NewButton(this, "播放下载", "button3", DialogUnitRect(71, 34, 50, 25));
    cancel->hide();
    other->hide();

    connect(fullSpeed_, &QPushButton::clicked, this, [this] { Choose(kFullSpeed); });
    connect(play_, &QPushButton::clicked, this, [this] { Choose(kPlayWhileDownloading); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(other, &QPushButton::clicked, this, &QDialog::reject);
    fullSpeed_->setDefault(true);
    fullSpeed_->setFocus();
}

void CDownloadModeDlg::Choose(int mode) {
    downloadMode_ = mode;
    accept();
}

}  // namespace pellrun::gui
