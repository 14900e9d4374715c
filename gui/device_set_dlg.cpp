#include "gui/device_set_dlg.h"

#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

#include "core/config/config_block.h"
#include "gui/controls/dialog_frame.h"
#include "gui/dialog_controls.h"
#include "gui/dialog_units.h"
#include "gui/message_box.h"

namespace pellrun::gui {

namespace {

QString Text(const char* utf8) {
    return QString::fromUtf8(utf8);
}

}  // namespace

CDeviceSetDlg::CDeviceSetDlg(pellrun::SerialPort& port, QWidget* parent)
    : QDialog(parent), port_(port) {
    SetUpDialogFrame(this, QStringLiteral("设置"), 254, 157);
    CreateControls();
    OnInitDialog();
}

// Created in tab order.
void CDeviceSetDlg::CreateControls() {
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
    connect(readButton_, &QPushButton::clicked, this, &CDeviceSetDlg::OnRead);
}

void CDeviceSetDlg::OnInitDialog() {
    const DeviceSettingsPositions defaults;
    const std::vector<QString> yesNo = ListTexts({kYesNoTexts[0], kYesNoTexts[1]});
    FillRateList(rateList_, defaults.rate);
    FillList(playDoneReplyList_, yesNo, defaults.playDoneReply);
    FillList(rs485PreemptList_, yesNo, defaults.rs485Preempt);
    FillList(rs485ReplyList_, yesNo, defaults.rs485Reply);
    FillList(relayModeList_, ListTexts({kRelayModeTexts[0], kRelayModeTexts[1]}),
             defaults.relayMode);
    deviceIdText_ = QStringLiteral("1");
    deviceIdEdit_->setText(deviceIdText_);
}

DeviceSettingsPositions CDeviceSetDlg::Positions() const {
    DeviceSettingsPositions positions;
    positions.rate = rateList_->currentIndex();
    positions.playDoneReply = playDoneReplyList_->currentIndex();
    positions.rs485Preempt = rs485PreemptList_->currentIndex();
    positions.rs485Reply = rs485ReplyList_->currentIndex();
    positions.relayMode = relayModeList_->currentIndex();
    return positions;
}

void CDeviceSetDlg::ShowPositions(const DeviceSettingsPositions& positions) {
    SelectSilently(rateList_, positions.rate);
    SelectSilently(playDoneReplyList_, positions.playDoneReply);
    SelectSilently(rs485PreemptList_, positions.rs485Preempt);
    SelectSilently(rs485ReplyList_, positions.rs485Reply);
    SelectSilently(relayModeList_, positions.relayMode);
}

void CDeviceSetDlg::OnSet() {
    deviceIdText_ = deviceIdEdit_->text();
    const auto writtenId = SetConfigBlock(
        this, port_, deviceIdText_,
        [this](Byte idByte) { return DeviceSettingsBlock(Positions(), idByte); },
        SetDeviceSettings);
    if (!writtenId) return;
    written_ = true;
    writtenDeviceId_ = *writtenId;
}

pellrun::ConfigReadStatus CDeviceSetDlg::ReadFromModule() {
    const ConfigReadResult result = ReadDialogBlock(this, port_);
    if (result.status != ConfigReadStatus::Read) return result.status;
    ShowPositions(DeviceSettingsPositionsOf(result.block));
    ShowRateOfCode(rateList_, result.block[1]);
    deviceIdText_ = QString::fromStdString(pellrun::DeviceIdText(result.block[2]));
    deviceIdEdit_->setText(deviceIdText_);
    return ConfigReadStatus::Read;
}

void CDeviceSetDlg::OnRead() {
    if (ReportConfigRead(this, ReadFromModule())) ShowMessage(this, Text(kReadDoneText));
}

// Opening on a connected module: the fields start from the module's block, so that "设置" does
// not overwrite what the operator did not touch. A failed read keeps the defaults and says so.
void CDeviceSetDlg::FillFromModule() {
    const ConfigReadStatus status = ReadFromModule();
    if (status == ConfigReadStatus::Failed || status == ConfigReadStatus::NotAnAnswer)
        ShowMessage(this, QString::fromUtf8(kOpeningReadFailedText));
    if (status == ConfigReadStatus::Erased || status == ConfigReadStatus::Invalid)
        ReportConfigRead(this, status);
}

void CDeviceSetDlg::OnOK() {
    deviceIdText_ = deviceIdEdit_->text();
    accept();
}

// Enter presses a push button that has the focus; anywhere else it is OK.
// Esc and the close box end the dialog as cancel, leaving the device-ID text as it was.
void CDeviceSetDlg::keyPressEvent(QKeyEvent* event) {
    if (!IsPlainEnter(event)) {
        QDialog::keyPressEvent(event);
        return;
    }
    if (!ClickFocusedButton(this)) OnOK();
}

}  // namespace pellrun::gui
