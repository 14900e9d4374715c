/*
 * Asks how to download and how to check each module afterwards. The two visible push buttons
 * decide the mode and close the dialog through Choose, while the radio buttons only hold a state
 * that is read once the dialog has ended. SetVerifyMode should run before the dialog is shown, as
 * it replaces the preset full check. Any other way of closing leaves the mode at kNoMode, which is
 * how a caller recognises a cancelled download.
 */
#include "gui/download_mode_dlg.h"

#include <QButtonGroup>
#include <QPushButton>
#include <QRadioButton>

#include "gui/controls/dialog_frame.h"
#include "gui/dialog_units.h"

namespace pellrun::gui {

namespace {

QRadioButton* NewRadio(QDialog* dialog, const char* text, const char* objectName, QRect rect) {
    auto* button = new QRadioButton(QString::fromUtf8(text), dialog);
    button->setObjectName(QString::fromLatin1(objectName));
    button->setGeometry(rect);
    // A mouse click still checks the radio button; it just does not take the focus.
    button->setFocusPolicy(Qt::NoFocus);  // the focus stays on "全速下载", as at every opening
    return button;
}

QPushButton* NewButton(QDialog* dialog, const char* text, const char* objectName, QRect rect) {
    auto* button = new QPushButton(QString::fromUtf8(text), dialog);
    button->setObjectName(QString::fromLatin1(objectName));
    button->setGeometry(rect);
    return button;
}

}  // namespace

CDownloadModeDlg::CDownloadModeDlg(QWidget* parent) : QDialog(parent) {
    SetUpDialogFrame(this, QStringLiteral("录音下载"), 187, 110);

    fullSpeed_ = NewButton(this, "全速下载", "fullSpeedButton", DialogUnitRect(20, 20, 50, 25));
    play_ = NewButton(this, "播放下载", "playDownloadButton", DialogUnitRect(105, 19, 50, 25));
    // Two hidden buttons that only close the dialog, as Esc and the close box do.
    QPushButton* cancel = NewButton(this, "播放下载", "button2", DialogUnitRect(121, 34, 50, 25));
    QPushButton* other = NewButton(this, "播放下载", "button3", DialogUnitRect(71, 34, 50, 25));
    cancel->hide();
    other->hide();

    // How each module is read back after its pass: everything by default; the quick check is
    // named for how little it reads.
    full_ = NewRadio(this, "完整校验", "verifyFull", DialogUnitRect(20, 58, 160, 12));
    quick_ = NewRadio(this, "快速校验（只核对文件表与各段首尾）", "verifyQuick",
                      DialogUnitRect(20, 72, 160, 12));
    off_ = NewRadio(this, "不校验", "verifyOff", DialogUnitRect(20, 86, 160, 12));
    // The group is exclusive by default, so checking one button unchecks the others, and
    // SetVerifyMode never has to clear the old choice.
    auto* verifyGroup = new QButtonGroup(this);
    for (QRadioButton* button : {full_, quick_, off_})
        verifyGroup->addButton(button);
    // Gives the group a checked button from the start; an exclusive group then always keeps one.
    full_->setChecked(true);

    connect(fullSpeed_, &QPushButton::clicked, this, [this] { Choose(kFullSpeed); });
    connect(play_, &QPushButton::clicked, this, [this] { Choose(kPlayWhileDownloading); });
    // Goes to reject and not through Choose, so the mode stays kNoMode.
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(other, &QPushButton::clicked, this, &QDialog::reject);
    fullSpeed_->setDefault(true);
    fullSpeed_->setFocus();
}

void CDownloadModeDlg::SetVerifyMode(pellrun::VerifyMode mode) {
    VerifyButton(mode)->setChecked(true);
}

pellrun::VerifyMode CDownloadModeDlg::ChosenVerifyMode() const {
    if (full_->isChecked()) return pellrun::VerifyMode::Full;
    if (off_->isChecked()) return pellrun::VerifyMode::Off;
    // One button is always checked, so with full and off ruled out it is the quick one.
    return pellrun::VerifyMode::Quick;
}

QRadioButton* CDownloadModeDlg::VerifyButton(pellrun::VerifyMode mode) const {
    switch (mode) {
        case pellrun::VerifyMode::Full:
            return full_;
        case pellrun::VerifyMode::Off:
            return off_;
        case pellrun::VerifyMode::Quick:
            // Leaves the switch so that the function returns a button on every path.
            break;
    }
    return quick_;
}

void CDownloadModeDlg::Choose(Mode mode) {
    // Set before accept(), so that it is in place when the dialog's signals and exec() report the
    // end.
    downloadMode_ = mode;
    accept();
}

}  // namespace pellrun::gui
