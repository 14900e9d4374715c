/*
 * Runs the settings and play dialogs' requests against the module, one port exchange per request.
 * Each request first tries for the exchange lock and gives up with a message if it is taken. A
 * settings write also checks the device ID beforehand, and an applied write replaces the
 * remembered restore frame.
 */
#include "gui/module_controller.h"

#include "core/link/serial_port.h"
#include "gui/message_box.h"
#include "gui/rec_app.h"

namespace pellrun::gui {

// False when no application object exists.
bool NoHandshakeFlag() {
    const CRecApp* application = CRecApp::Instance();
    return application != nullptr && application->NoHandshake();
}

std::unique_lock<std::mutex> ModuleController::TakeExchange(QWidget* dialog) {
    // This only tries the lock and does not wait for it, so callers must test owns_lock() before
    // touching the port.
    auto exchange = port_.TryLockExchange();
    if (!exchange.owns_lock()) ShowMessage(dialog, QStringLiteral("正在下载，请先停止下载"));
    return exchange;
}

std::optional<Byte> ModuleController::WriteSettings(
    QWidget* dialog, const QString& idText, SettingsLayout layout,
    const std::function<ConfigBlock(Byte idByte)>& blockFor) {
    const DeviceIdRuling ruling = ApplyDeviceIdRule(idText.toStdString());
    if (!ruling.accepted) {
        ShowMessage(dialog, QString::fromUtf8(ruling.refusalText));
        return std::nullopt;
    }
    // Built only after the ID is accepted, so a refused ID never reaches the port.
    const ConfigBlock block = blockFor(ruling.idByte);
    auto exchange = TakeExchange(dialog);
    if (!exchange.owns_lock()) return std::nullopt;
    const ConfigWriteResult result = layout == SettingsLayout::Device
                                         ? SetDeviceSettings(port_, block, NoHandshakeFlag())
                                         : SetChannelSettings(port_, block, NoHandshakeFlag());
    // Released before the outcome is shown, so the port is not held during the message call.
    exchange.unlock();
    // A write that failed or does not read back changes nothing the window remembers.
    if (result.Applied()) restoreFrame_ = result.restoreFrame;
    ShowMessage(dialog, QString::fromUtf8(ConfigWriteText(result)));
    if (!result.Applied()) return std::nullopt;
    return ruling.idByte;
}

ConfigReadResult ModuleController::ReadSettings(QWidget* dialog) {
    auto exchange = TakeExchange(dialog);
    if (!exchange.owns_lock()) return {ConfigReadStatus::Skipped, {}, {}, {}};
    return ReadConfigBlock(port_, NoHandshakeFlag());
}

std::optional<PlayTestResult> ModuleController::PlayTest(QWidget* dialog, int address,
                                                         int segment) {
    auto exchange = TakeExchange(dialog);
    if (!exchange.owns_lock()) return std::nullopt;
    return RunPlayTest(port_, address, segment);
}

}  // namespace pellrun::gui
