#include "win32/module_exchanges.h"

#include "ui/operator_texts.h"
#include "win32/message_box.h"
#include "win32/text.h"

namespace pellrun::win32 {

namespace {

// Serves the thread's messages until `ended` holds. A WM_QUIT met meanwhile is posted again
// once the exchange has ended, so the program's own loop still sees it.
void DispatchUntil(HWND dialog, const bool& ended) {
    std::optional<int> quit;
    while (!ended) {
        MSG message;
        // The exchange's end is a message too: the loop runs until it has been served.
        if (GetMessageW(&message, nullptr, 0, 0) == 0) {
            quit = static_cast<int>(message.wParam);
            continue;
        }
        if (dialog != nullptr && IsDialogMessageW(dialog, &message)) continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    if (quit) PostQuitMessage(*quit);
}

}  // namespace

CModuleExchanges::CModuleExchanges(ui::ModuleController& controller,
                                   std::function<bool()> noHandshake)
    : controller_(controller), noHandshake_(std::move(noHandshake)) {}

template <typename Value, typename Start>
std::optional<Value> CModuleExchanges::Wait(HWND dialog, Start start) {
    std::optional<ui::Exchanged<Value>> end;
    bool ended = false;
    const bool started = start([&](const ui::Exchanged<Value>& exchanged) {
        end = exchanged;
        ended = true;
    });
    if (!started) return std::nullopt;
    const bool enabled = dialog != nullptr && IsWindowEnabled(dialog);
    if (enabled) EnableWindow(dialog, FALSE);
    DispatchUntil(dialog, ended);
    if (enabled) EnableWindow(dialog, TRUE);
    if (!end) return std::nullopt;
    if (end->lineBusy) {
        ShowMessage(dialog, Wide(ui::TextOf(ui::Text::DownloadBusy)));
        return std::nullopt;
    }
    return end->value;
}

std::optional<ConfigWriteResult> CModuleExchanges::WriteSettings(HWND dialog,
                                                                 ui::SettingsLayout layout,
                                                                 const ConfigBlock& block) {
    return Wait<ConfigWriteResult>(dialog, [&](auto done) {
        return controller_.WriteSettings(layout, block, noHandshake_(), done);
    });
}

ConfigReadResult CModuleExchanges::ReadSettings(HWND dialog) {
    const auto read = Wait<ConfigReadResult>(
        dialog, [&](auto done) { return controller_.ReadSettings(noHandshake_(), done); });
    return read ? *read : ConfigReadResult{ConfigReadStatus::Skipped, {}, {}, {}};
}

std::optional<PlayTestResult> CModuleExchanges::PlayTest(HWND dialog, int address, int segment) {
    return Wait<PlayTestResult>(
        dialog, [&](auto done) { return controller_.PlayTest(address, segment, done); });
}

}  // namespace pellrun::win32
