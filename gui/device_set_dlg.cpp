#include "gui/device_set_dlg.h"

#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

#include "gui/controls/dialog_frame.h"
#include "gui/dialog_controls.h"
#include "gui/dialog_units.h"
#include "gui/message_box.h"

namespace pellrun::gui {

CDeviceSetDlg::CDeviceSetDlg(WindowExchanges& module, QWidget* parent)
    : CSettingsDlg(module, parent) {
    SetUpDialogFrame(this, QStringLiteral("设置"), 254, 157);
    CreateControls();
    OnInitDialog();
}

// Created in tab order.
void CDeviceSetDlg::CreateControls() {
    // Only a frame: the other controls are children of the dialog too, and being created later
    // they are stacked above the box.
    auto* group = new QGroupBox(this);
    group->setGeometry(DialogUnitRect(13, 7, 234, 123));
    NewDialogLabel(this, QStringLiteral("波特率："), 23, 17, 39, 11);
    rateList_ = NewDialogList(this, QStringLiteral("rateList"), 109, 15, 88);
    NewDialogLabel(this, QStringLiteral("设备ID："), 24, 37, 39, 11);
    deviceIdEdit_ = new QLineEdit(this);
    deviceIdEdit_->setObjectName(QStringLiteral("deviceIdEdit"));
    deviceIdEdit_->setGeometry(DialogUnitRect(109, 34, 85, 13));
    NewDialogLabel(this, QStringLiteral("485是否返回："), 23, 57, 76, 12);
    rs485ReplyList_ = NewDialogList(this, QStringLiteral("rs485ReplyList"), 117, 55, 44);
    NewDialogLabel(this, QStringLiteral("485是否抢先："), 23, 74, 76, 12);
    rs485PreemptList_ = NewDialogList(this, QStringLiteral("rs485PreemptList"), 117, 71, 44);
    NewDialogLabel(this, QStringLiteral("语音播放完成是否返回："), 23, 91, 89, 12);
    playDoneReplyList_ = NewDialogList(this, QStringLiteral("playDoneReplyList"), 117, 87, 44);
    NewDialogLabel(this, QStringLiteral("继电器工作模式："), 23, 107, 89, 12);
    relayModeList_ = NewDialogList(this, QStringLiteral("relayModeList"), 117, 103, 44);
    setButton_ =
        NewDialogButton(this, QStringLiteral("setButton"), QStringLiteral("设置"), 38, 133, 49, 17);
    readButton_ = NewDialogButton(this, QStringLiteral("readButton"), QStringLiteral("读取"), 147,
                                  133, 49, 17);
    connect(setButton_, &QPushButton::clicked, this, &CDeviceSetDlg::OnSet);
    connect(readButton_, &QPushButton::clicked, this, &CSettingsDlg::OnRead);
}

void CDeviceSetDlg::OnInitDialog() {
    const std::vector<QString> yesNo = ListTexts({kYesNoTexts[0], kYesNoTexts[1]});
    FillRateList(rateList_, model_.positions.rate);
    FillList(playDoneReplyList_, yesNo, model_.positions.playDoneReply);
    FillList(rs485PreemptList_, yesNo, model_.positions.rs485Preempt);
    FillList(rs485ReplyList_, yesNo, model_.positions.rs485Reply);
    FillList(relayModeList_, ListTexts({kRelayModeTexts[0], kRelayModeTexts[1]}),
             model_.positions.relayMode);
    ShowDeviceIdText();
}

void CDeviceSetDlg::TakePositions() {
    model_.positions.rate = rateList_->currentIndex();
    model_.positions.playDoneReply = playDoneReplyList_->currentIndex();
    model_.positions.rs485Preempt = rs485PreemptList_->currentIndex();
    model_.positions.rs485Reply = rs485ReplyList_->currentIndex();
    model_.positions.relayMode = relayModeList_->currentIndex();
}

void CDeviceSetDlg::ShowModel() {
    rateList_->setPlaceholderText(QString::fromStdString(model_.rate.unknownText));
    SelectSilently(rateList_, model_.positions.rate);
    SelectSilently(playDoneReplyList_, model_.positions.playDoneReply);
    SelectSilently(rs485PreemptList_, model_.positions.rs485Preempt);
    SelectSilently(rs485ReplyList_, model_.positions.rs485Reply);
    SelectSilently(relayModeList_, model_.positions.relayMode);
    ShowDeviceIdText();
}

void CDeviceSetDlg::OnSet() {
    TakePositions();
    WriteFields(ui::SettingsLayout::Device, [this] { return model_.PlanWrite(); });
}

void CDeviceSetDlg::ShowBlock(const ConfigBlock& block) {
    model_.Fill(block);
    ShowModel();
}

void CDeviceSetDlg::OnOK() {
    TakeDeviceIdText();
    accept();
}

// Enter presses a push button that has the focus; anywhere else it is OK.
// Esc and the close box end the dialog as cancel, leaving the device-ID text as it was.
void CDeviceSetDlg::keyPressEvent(QKeyEvent* event) {
    if (!IsPlainEnter(event)) {
        QDialog::keyPressEvent(event);
        return;
    }
    // A focused button gets the click and OnOK is skipped; with the focus in the edit or a list,
    // Enter closes the dialog through OnOK.
    if (!ClickFocusedButton(this)) OnOK();
}

}  // namespace pellrun::gui
