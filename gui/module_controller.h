// ModuleController: what the window's dialogs ask of the connected module (write or read the
// configuration block, play a recording) applied over the window's port, one exchange at a time.
// The dialogs hold the operator's values; only this class talks to the module for them.
#pragma once

#include <QString>
#include <functional>
#include <mutex>
#include <optional>

#include "core/config/config_block.h"
#include "core/config/play_test.h"

class QWidget;

namespace pellrun {
class SerialPort;
}

namespace pellrun::gui {

// The two layouts the configuration block is written in.
enum class SettingsLayout { Device, Channels };

class ModuleController {
  public:
    // `port` must outlive the controller.
    explicit ModuleController(pellrun::SerialPort& port) : port_(port) {}

    // "设置": `idText` must pass the device-ID rule, then `blockFor(idByte)` is written in
    // `layout` as one exchange. The outcome is told in a box over `dialog`; the ID byte written
    // when the write is applied.
    std::optional<pellrun::Byte> WriteSettings(
        QWidget* dialog, const QString& idText, SettingsLayout layout,
        const std::function<pellrun::ConfigBlock(pellrun::Byte idByte)>& blockFor);
    // The configuration block read as one exchange; Skipped when a download holds the port.
    pellrun::ConfigReadResult ReadSettings(QWidget* dialog);
    // Makes the module at `address` play recording `segment`; nothing when a download holds the
    // port (the operator has been told).
    std::optional<pellrun::PlayTestResult> PlayTest(QWidget* dialog, int address, int segment);

    // The configuration frame a download restores after erasing sector 0: the first copy of the
    // last device-settings write applied, none after a per-channel write.
    const std::optional<pellrun::ConfigFrame>& RestoreFrame() const { return restoreFrame_; }

  private:
    // The port's exchange lock for one exchange. When another exchange (a download) holds the
    // port, the lock is not owned and the operator has been told "正在下载，请先停止下载".
    std::unique_lock<std::mutex> TakeExchange(QWidget* dialog);

    pellrun::SerialPort& port_;
    std::optional<pellrun::ConfigFrame> restoreFrame_;
};

// Whether the window's last connection runs without handshake.
bool NoHandshakeFlag();

}  // namespace pellrun::gui
