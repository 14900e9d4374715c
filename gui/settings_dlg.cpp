#include "gui/settings_dlg.h"

#include <QLineEdit>

#include "gui/message_box.h"

namespace pellrun::gui {

CSettingsDlg::CSettingsDlg(WindowExchanges& module, QWidget* parent)
    : QDialog(parent), module_(module) {}

void CSettingsDlg::TakeDeviceIdText() {
    IdField().text = deviceIdEdit_->text().toStdString();
}

void CSettingsDlg::ShowDeviceIdText() {
    deviceIdEdit_->setText(QString::fromStdString(IdField().text));
}

void CSettingsDlg::Tell(const std::string& message) {
    if (!message.empty()) ShowMessage(this, QString::fromStdString(message));
}

void CSettingsDlg::Write(ui::SettingsLayout layout, const ui::WritePlan& plan) {
    if (!plan.block) {
        Tell(plan.refusal);
        return;
    }
    const std::optional<ConfigWriteResult> result =
        module_.WriteSettings(this, layout, *plan.block);
    if (result) Tell(IdField().EndWrite(plan, *result));
}

ConfigReadStatus CSettingsDlg::ReadFromModule() {
    const ConfigReadResult result = module_.ReadSettings(this);
    if (result.status == ConfigReadStatus::Read) ShowBlock(result.block);
    return result.status;
}

void CSettingsDlg::OnRead() {
    Tell(ui::ReportOfRead(ReadFromModule()).message);
}

void CSettingsDlg::FillFromModule() {
    Tell(ui::ReportOfOpeningRead(ReadFromModule()).message);
}

}  // namespace pellrun::gui
