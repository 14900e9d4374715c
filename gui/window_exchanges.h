// WindowExchanges: what the window's dialogs ask of the connected module (write or read the
// configuration block, play a recording), run by the window's module controller off the window
// thread. Each call returns once its exchange has ended, the window's events dispatched meanwhile
// (it stays painted) and the asking dialog disabled so that nothing is pressed twice.
#pragma once

#include <QObject>
#include <functional>
#include <optional>

#include "ui/module_controller.h"

class QWidget;

namespace pellrun {
class SerialPort;
}

namespace pellrun::gui {

class WindowExchanges {
  public:
    // `port` must outlive this object. `noHandshake` tells whether the window's connection runs
    // without handshake (no answer is read then); none: answers are read.
    explicit WindowExchanges(pellrun::SerialPort& port,
                             std::function<bool()> noHandshake = nullptr);

    // "设置": `block` written in `layout`; nothing when a download holds the port (the operator
    // has been told "正在下载，请先停止下载").
    std::optional<pellrun::ConfigWriteResult> WriteSettings(QWidget* dialog,
                                                            ui::SettingsLayout layout,
                                                            const pellrun::ConfigBlock& block);
    // The configuration block read; Skipped when a download holds the port (told as above).
    pellrun::ConfigReadResult ReadSettings(QWidget* dialog);
    // The module at `address` plays recording `segment`; nothing when a download holds the port.
    std::optional<pellrun::PlayTestResult> PlayTest(QWidget* dialog, int address, int segment);

    const std::optional<pellrun::ConfigFrame>& RestoreFrame() const {
        return controller_.RestoreFrame();
    }
    const std::optional<ui::WrittenSettings>& LastWritten() const {
        return controller_.LastWritten();
    }
    ui::ModuleController& Controller() { return controller_; }

  private:
    // Starts an exchange with `start(done)` and dispatches events until its end; nothing when the
    // line was busy (told) or another exchange was still under way.
    template <typename Value, typename Start>
    std::optional<Value> Wait(QWidget* dialog, Start start);

    bool NoHandshake() const { return noHandshake_ && noHandshake_(); }

    std::function<bool()> noHandshake_;
    QObject events_;  // the controller's end events reach the window thread through it
    ui::ModuleController controller_;
};

}  // namespace pellrun::gui
