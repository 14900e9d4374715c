// CSettingsDlg: what the device-settings and per-channel dialogs share: the module they ask
// through the window's exchanges, the device-ID edit, "读取" and the read when they open. What the
// fields mean lives in each dialog's model (ui/settings_models.h).
#pragma once

#include <QDialog>
#include <QString>
#include <functional>
#include <string>

#include "gui/window_exchanges.h"
#include "ui/settings_models.h"

class QLineEdit;
class QPushButton;

namespace pellrun::gui {

class CSettingsDlg : public QDialog {
    Q_OBJECT
  public:
    // "读取": the module's block into the fields, then "读取完成", or why it could not be read.
    void OnRead();
    // Reads the module's block into the fields when the dialog opens on a connected module, so
    // that "设置" does not overwrite what the operator did not touch. A failed read keeps the
    // defaults and says so.
    void FillFromModule();

    // The device-ID text as last exchanged with the edit.
    QString DeviceIdText() const { return QString::fromStdString(IdField().text); }
    // What the main window reads after the dialog has closed: a write was applied, and its ID.
    bool Written() const { return IdField().written; }
    int WrittenDeviceId() const { return IdField().writtenId; }

    // Under a production job: the fields show `block` and cannot be changed (the device-ID edit
    // only when `idEditable`), and 设置 writes only what `guard` lets through (it returns the
    // refusal to show, or empty). The read when the dialog opens is not made.
    using WriteGuard = std::function<std::string(ui::SettingsLayout, const pellrun::ConfigBlock&)>;
    void HoldTo(const pellrun::ConfigBlock& block, bool idEditable, WriteGuard guard);

    QLineEdit* DeviceIdEdit() const { return deviceIdEdit_; }
    QPushButton* SetButton() const { return setButton_; }
    QPushButton* ReadButton() const { return readButton_; }

  protected:
    // `module` must outlive the dialog.
    CSettingsDlg(WindowExchanges& module, QWidget* parent);

    virtual ui::DeviceIdField& IdField() = 0;
    virtual const ui::DeviceIdField& IdField() const = 0;
    // A block read from the module into the model, then the model into the fields.
    virtual void ShowBlock(const pellrun::ConfigBlock& block) = 0;
    // "设置": the edit's text into the model, then `plan` (made from the model) written in
    // `layout`, or its refusal shown.
    template <typename Plan>
    void WriteFields(ui::SettingsLayout layout, Plan plan) {
        TakeDeviceIdText();
        Write(layout, plan());
    }
    void TakeDeviceIdText();
    void ShowDeviceIdText();

    QLineEdit* deviceIdEdit_ = nullptr;
    QPushButton* setButton_ = nullptr;
    QPushButton* readButton_ = nullptr;

  private:
    void Write(ui::SettingsLayout layout, const ui::WritePlan& plan);
    // Reads the block and shows it in the fields; no message.
    pellrun::ConfigReadStatus ReadFromModule();
    void Tell(const ui::Notice& notice);

    WindowExchanges& module_;
    WriteGuard guard_;
};

}  // namespace pellrun::gui
