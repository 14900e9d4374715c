// pellrun.exe: the window on Windows. Its arguments (--version, --check-window, --command N,
// --job FILE) are told in win32/app.h.
#include <string>

#include "win32/app.h"
#include "win32/main_dlg.h"
#include "win32/text.h"
#include "win32/win32_api.h"

namespace {

// A GUI program has no console of its own: the text goes to the one it was started from.
void PrintToParent(const std::string& text) {
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    if (out == nullptr || out == INVALID_HANDLE_VALUE) {
        if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;
        out = GetStdHandle(STD_OUTPUT_HANDLE);
    }
    DWORD written = 0;
    WriteFile(out, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

int CheckWindow(pellrun::win32::CMainDlg& window) {
    if (window.Create() == nullptr) return 1;
    ShowWindow(window.Handle(), SW_SHOW);
    UpdateWindow(window.Handle());
    PostMessageW(window.Handle(), WM_COMMAND, 32788, 0);  // 退出
    MSG message;
    while (!window.Ended() && GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (!IsDialogMessageW(window.Handle(), &message)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    return window.Ended() ? 0 : 1;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR commandLine, int) {
    const pellrun::win32::StartArguments arguments =
        pellrun::win32::ParseStartArguments(commandLine != nullptr ? commandLine : L"");
    if (arguments.version) {
        PrintToParent("pellrun " PELLRUN_VERSION "\n");
        return 0;
    }
    pellrun::win32::InitControls();
    pellrun::win32::CMainDlg window(pellrun::win32::WindowSettingsPath());
    if (!arguments.job.empty()) window.OpenJobOnOpening(arguments.job);
    if (arguments.checkWindow) return CheckWindow(window);
    window.GiveCommandOnOpening(arguments.command);
    window.RunModal();
    return 0;
}
