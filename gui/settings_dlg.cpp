#include "gui/settings_dlg.h"

#include <QCheckBox>
#include <QComboBox>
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

void CSettingsDlg::Tell(const ui::Notice& notice) {
    if (!notice.text.empty()) ShowMessage(this, notice);
}

void CSettingsDlg::HoldTo(const ConfigBlock& block, bool idEditable, WriteGuard guard) {
    ShowBlock(block);
    for (QComboBox* list : findChildren<QComboBox*>())
        list->setEnabled(false);
    for (QCheckBox* box : findChildren<QCheckBox*>())
        box->setEnabled(false);
    deviceIdEdit_->setReadOnly(!idEditable);
    guard_ = std::move(guard);
}

void CSettingsDlg::Write(ui::SettingsLayout layout, const ui::WritePlan& plan) {
    if (!plan.block) {
        Tell(ui::Notice::Warn(plan.refusal));
        return;
    }
    if (guard_) {
        if (const std::string refusal = guard_(layout, *plan.block); !refusal.empty()) {
            Tell(ui::Notice::Warn(refusal));
            return;
        }
    }
    const std::optional<ConfigWriteResult> result =
        module_.WriteSettings(this, layout, *plan.block);
    if (result) Tell(IdField().EndWrite(plan, *result));
}

ConfigReadStatus CSettingsDlg::ReadFromModule() {
    const ConfigReadResult result = module_.ReadSettings(this);
    // With any other status the fields keep what they showed.
    if (result.status == ConfigReadStatus::Read) ShowBlock(result.block);
    return result.status;
}

void CSettingsDlg::OnRead() {
    const ui::ReadReport report = ui::ReportOfRead(ReadFromModule());
    Tell({report.message, report.severity});
}

void CSettingsDlg::FillFromModule() {
    const ui::ReadReport report = ui::ReportOfOpeningRead(ReadFromModule());
    Tell({report.message, report.severity});
}

}  // namespace pellrun::gui
