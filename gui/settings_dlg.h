// CSettingsDlg: what the device-settings and per-channel dialogs share: the module they ask
// through the window's controller, the device-ID text, "读取" and the read when they open.
#pragma once

#include <QDialog>
#include <QString>
#include <functional>
#include <optional>

#include "core/config/config_block.h"
#include "gui/module_controller.h"

class QLineEdit;
class QPushButton;

namespace pellrun::gui {

// What a settings dialog says when it opened on a connected module and could not read its block.
inline constexpr const char* kOpeningReadFailedText = "读取失败，显示的是默认值";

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
    const QString& DeviceIdText() const { return deviceIdText_; }
    QLineEdit* DeviceIdEdit() const { return deviceIdEdit_; }
    QPushButton* SetButton() const { return setButton_; }
    QPushButton* ReadButton() const { return readButton_; }

  protected:
    // `module` must outlive the dialog.
    CSettingsDlg(ModuleController& module, QWidget* parent);

    // Shows a block read from the module in the fields, the device-ID text included.
    virtual void ShowBlock(const pellrun::ConfigBlock& block) = 0;
    // "设置": takes the edit's text and writes `blockFor(idByte)` in `layout`; the ID byte written
    // when the write is applied.
    std::optional<pellrun::Byte> WriteFields(
        SettingsLayout layout,
        const std::function<pellrun::ConfigBlock(pellrun::Byte idByte)>& blockFor);
    void ShowDeviceIdText(const QString& text);

    QLineEdit* deviceIdEdit_ = nullptr;
    QPushButton* setButton_ = nullptr;
    QPushButton* readButton_ = nullptr;

  private:
    // Reads the block and shows it in the fields; no message.
    pellrun::ConfigReadStatus ReadFromModule();

    ModuleController& module_;
    QString deviceIdText_ = QStringLiteral("1");
};

}  // namespace pellrun::gui
