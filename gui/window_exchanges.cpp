#include "gui/window_exchanges.h"

#include <QEventLoop>
#include <QWidget>

#include "gui/message_box.h"
#include "gui/window_thread.h"
#include "ui/operator_texts.h"

namespace pellrun::gui {

WindowExchanges::WindowExchanges(SerialPort& port, std::function<bool()> noHandshake)
    : noHandshake_(std::move(noHandshake)), controller_(port, [this](std::function<void()> event) {
          PostToWindow(&events_, std::move(event));
      }) {}

template <typename Value, typename Start>
std::optional<Value> WindowExchanges::Wait(QWidget* dialog, Start start) {
    std::optional<ui::Exchanged<Value>> end;
    QEventLoop loop;
    const bool started = start([&](const ui::Exchanged<Value>& exchanged) {
        end = exchanged;
        loop.quit();
    });
    if (!started) return std::nullopt;
    const bool enabled = dialog != nullptr && dialog->isEnabled();
    if (enabled) dialog->setEnabled(false);
    if (!end) loop.exec();
    if (enabled) dialog->setEnabled(true);
    if (end->lineBusy) {
        ShowMessage(dialog, ui::Text::DownloadBusy);
        return std::nullopt;
    }
    return end->value;
}

std::optional<ConfigWriteResult> WindowExchanges::WriteSettings(QWidget* dialog,
                                                                ui::SettingsLayout layout,
                                                                const ConfigBlock& block) {
    return Wait<ConfigWriteResult>(dialog, [&](auto done) {
        return controller_.WriteSettings(layout, block, NoHandshake(), done);
    });
}

ConfigReadResult WindowExchanges::ReadSettings(QWidget* dialog) {
    const auto read = Wait<ConfigReadResult>(
        dialog, [&](auto done) { return controller_.ReadSettings(NoHandshake(), done); });
    return read ? *read : ConfigReadResult{ConfigReadStatus::Skipped, {}, {}, {}};
}

std::optional<PlayTestResult> WindowExchanges::PlayTest(QWidget* dialog, int address, int segment) {
    return Wait<PlayTestResult>(
        dialog, [&](auto done) { return controller_.PlayTest(address, segment, done); });
}

}  // namespace pellrun::gui
