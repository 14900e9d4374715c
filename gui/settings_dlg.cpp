/*
 * Moves a configuration block between the module and a dialog's fields, while the derived dialog
 * supplies the field mapping through ShowBlock and `blockFor`. "读取" and the opening read share
 * ReadFromModule and differ in what they tell the operator.
 */
#include "gui/settings_dlg.h"

#include <QLineEdit>

#include "gui/dialog_controls.h"
#include "gui/message_box.h"

namespace pellrun::gui {

CSettingsDlg::CSettingsDlg(ModuleController& module, QWidget* parent)
    : QDialog(parent), module_(module) {}

void CSettingsDlg::ShowDeviceIdText(const QString& text) {
    deviceIdText_ = text;
    deviceIdEdit_->setText(text);
}

std::optional<Byte> CSettingsDlg::WriteFields(
    SettingsLayout layout, const std::function<ConfigBlock(Byte idByte)>& blockFor) {
    // Refreshed first, because WriteSettings is given the member and not the edit.
    deviceIdText_ = deviceIdEdit_->text();
    return module_.WriteSettings(this, deviceIdText_, layout, blockFor);
}

ConfigReadStatus CSettingsDlg::ReadFromModule() {
    const ConfigReadResult result = module_.ReadSettings(this);
    // With any other status the fields keep what they showed.
    if (result.status == ConfigReadStatus::Read) ShowBlock(result.block);
    return result.status;
}

void CSettingsDlg::OnRead() {
    if (ReportConfigRead(this, ReadFromModule()))
        ShowMessage(this, QString::fromUtf8(kReadDoneText));
}

void CSettingsDlg::FillFromModule() {
    const ConfigReadStatus status = ReadFromModule();
    if (status == ConfigReadStatus::Failed || status == ConfigReadStatus::NotAnAnswer)
        ShowMessage(this, QString::fromUtf8(kOpeningReadFailedText));
    // Read is not reported here, so a dialog that opens well shows no box.
    if (status == ConfigReadStatus::Erased || status == ConfigReadStatus::Invalid)
        ReportConfigRead(this, status);
}

}  // namespace pellrun::gui
