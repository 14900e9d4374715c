// CModuleExchanges: what the window's dialogs ask of the connected module (write or read the
// configuration block, play a recording), run by the window's module controller off the window
// thread. Each call returns once its exchange has ended; meanwhile the thread's messages are
// served (the windows stay painted) and the asking dialog is disabled, so nothing is pressed
// twice.
#pragma once

#include <functional>
#include <optional>

#include "ui/module_controller.h"
#include "win32/win32_api.h"

namespace pellrun::win32 {

class CModuleExchanges {
  public:
    // `controller` must outlive this object; its events must reach this thread's queue.
    // `noHandshake`: whether the window's last connection runs without handshake.
    CModuleExchanges(ui::ModuleController& controller, std::function<bool()> noHandshake);

    // "设置": `block` written in `layout`; nothing when a download holds the port (the operator
    // has been told "正在下载，请先停止下载").
    std::optional<ConfigWriteResult> WriteSettings(HWND dialog, ui::SettingsLayout layout,
                                                   const ConfigBlock& block);
    // The configuration block read; Skipped when a download holds the port (told as above).
    ConfigReadResult ReadSettings(HWND dialog);
    // The module at `address` plays recording `segment`; nothing when a download holds the port.
    std::optional<PlayTestResult> PlayTest(HWND dialog, int address, int segment);

  private:
    template <typename Value, typename Start>
    std::optional<Value> Wait(HWND dialog, Start start);

    ui::ModuleController& controller_;
    std::function<bool()> noHandshake_;
};

}  // namespace pellrun::win32
