#include "gui/play_test_dlg.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "gui/controls/dialog_frame.h"
#include "gui/dialog_controls.h"
#include "gui/dialog_units.h"
#include "gui/message_box.h"
#include "gui/window_exchanges.h"

namespace pellrun::gui {

namespace {

QLabel* NewLabel(QWidget* parent, const char* text, QRect rect) {
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    label->setGeometry(rect.adjusted(0, -2, 0, 2));
    return label;
}

QLineEdit* NewEdit(QWidget* parent, const char* objectName, QRect rect) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(objectName));
    edit->setGeometry(rect);
    return edit;
}

}  // namespace

CPlayTestDlg::CPlayTestDlg(WindowExchanges& module, int address, QWidget* parent)
    : QDialog(parent), module_(module), model_(address) {
    SetUpDialogFrame(this, QStringLiteral("放音测试"), 182, 105);
    CreateControls();
    ShowSegment();
}

void CPlayTestDlg::CreateControls() {
    auto* group = new QGroupBox(QStringLiteral("按段放音"), this);
    group->setGeometry(DialogUnitRect(12, 9, 106, 43));
    NewLabel(this, "第", DialogUnitRect(25, 24, 8, 9));
    segmentEdit_ = NewEdit(this, "segmentEdit", DialogUnitRect(36, 22, 56, 14));
    NewLabel(this, "段", DialogUnitRect(96, 24, 8, 9));
    play_ = new QPushButton(QStringLiteral("放音"), this);
    play_->setObjectName(QStringLiteral("playButton"));
    play_->setGeometry(DialogUnitRect(123, 13, 45, 15));
    close_ = new QPushButton(QStringLiteral("关闭"), this);
    close_->setObjectName(QStringLiteral("closeButton"));
    close_->setGeometry(DialogUnitRect(123, 34, 45, 15));
    NewLabel(this, "发送:", DialogUnitRect(12, 61, 25, 11));
    sentEdit_ = NewEdit(this, "sentEdit", DialogUnitRect(39, 59, 127, 16));
    NewLabel(this, "接收:", DialogUnitRect(12, 80, 24, 11));
    receivedEdit_ = NewEdit(this, "receivedEdit", DialogUnitRect(39, 80, 127, 16));
    // Marks a short answer or one whose CRC does not match.
    answerMark_ = new QLabel(this);
    answerMark_->setObjectName(QStringLiteral("answerMark"));
    answerMark_->setGeometry(DialogUnitRect(39, 96, 127, 9));
    answerMark_->setStyleSheet(QStringLiteral("color: #c00000;"));

    connect(segmentEdit_, &QLineEdit::textChanged, this, &CPlayTestDlg::OnSegmentChanged);
    connect(play_, &QPushButton::clicked, this, &CPlayTestDlg::OnPlay);
    connect(close_, &QPushButton::clicked, this, [this] { done(0); });
}

void CPlayTestDlg::Tell(ui::Text text) {
    ShowMessage(this, text);
}

void CPlayTestDlg::ShowSegment() {
    const QString text = QString::fromStdString(model_.SegmentText());
    if (segmentEdit_->text() != text) segmentEdit_->setText(text);
}

void CPlayTestDlg::OnSegmentChanged() {
    for (ui::Text told : model_.EditSegment(segmentEdit_->text().toStdString()))
        Tell(told);
    ShowSegment();
}

void CPlayTestDlg::OnPlay() {
    if (const std::optional<ui::Text> prompt =
            model_.TakeSegment(segmentEdit_->text().toStdString()))
        Tell(*prompt);
    const auto result = module_.PlayTest(this, model_.Address(), model_.Segment());
    if (!result) return;
    model_.ShowResult(*result);
    sentEdit_->setText(QString::fromStdString(model_.SentText()));
    receivedEdit_->setText(QString::fromStdString(model_.ReceivedText()));
    answerMark_->setText(QString::fromStdString(model_.AnswerMark()));
}

}  // namespace pellrun::gui
