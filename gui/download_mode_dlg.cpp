#include "gui/download_mode_dlg.h"

#include <QButtonGroup>
#include <QPushButton>
#include <QRadioButton>
#include <iterator>

#include "gui/controls/dialog_frame.h"
#include "gui/dialog_units.h"

namespace pellrun::gui {

namespace {

constexpr const char* kVerifyNames[] = {"verifyFull", "verifyQuick", "verifyOff"};
static_assert(std::size(kVerifyNames) == std::size(ui::kVerifyChoices));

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

CDownloadModeDlg::CDownloadModeDlg(QWidget* parent, pellrun::VerifyMode remembered)
    : QDialog(parent), model_(remembered) {
    SetUpDialogFrame(this, QStringLiteral("录音下载"), 187, 110);

    fullSpeed_ = NewButton(this, "全速下载", "fullSpeedButton", DialogUnitRect(20, 20, 50, 25));
    play_ = NewButton(this, "播放下载", "playDownloadButton", DialogUnitRect(105, 19, 50, 25));
    // Two hidden buttons that only close the dialog, as Esc and the close box do.
    QPushButton* cancel = NewButton(this, "播放下载", "button2", DialogUnitRect(121, 34, 50, 25));
    QPushButton* other = NewButton(this, "播放下载", "button3", DialogUnitRect(71, 34, 50, 25));
    cancel->hide();
    other->hide();

    auto* verifyGroup = new QButtonGroup(this);
    int top = 58;
    for (std::size_t i = 0; i < std::size(ui::kVerifyChoices); ++i, top += 14) {
        const ui::VerifyChoice& choice = ui::kVerifyChoices[i];
        QRadioButton* button =
            NewRadio(this, choice.text, kVerifyNames[i], DialogUnitRect(20, top, 160, 12));
        verifyGroup->addButton(button);
        button->setChecked(choice.mode == model_.Verify());
        connect(button, &QRadioButton::toggled, this, [this, mode = choice.mode](bool on) {
            if (on) model_.ChooseVerify(mode);
        });
        verify_.push_back(button);
    }

    connect(fullSpeed_, &QPushButton::clicked, this, [this] { Choose(kFullSpeed); });
    connect(play_, &QPushButton::clicked, this, [this] { Choose(kPlayWhileDownloading); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(other, &QPushButton::clicked, this, &QDialog::reject);
    connect(this, &QDialog::rejected, this, [this] { model_.Close(); });
    fullSpeed_->setDefault(true);
    fullSpeed_->setFocus();
}

QRadioButton* CDownloadModeDlg::VerifyButton(pellrun::VerifyMode mode) const {
    for (std::size_t i = 0; i < verify_.size(); ++i)
        if (ui::kVerifyChoices[i].mode == mode) return verify_[i];
    return nullptr;
}

void CDownloadModeDlg::Choose(Mode mode) {
    model_.Choose(mode);
    accept();
}

}  // namespace pellrun::gui
