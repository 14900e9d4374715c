// pellrun.exe: the window on Windows. It takes no arguments but two for scripts:
//   --version        prints the version and ends;
//   --check-window   opens the main window, lets it draw, closes it and ends (0 when it opened);
//   --command N      opens the main window and gives it command N at once (N a number of menu
//                    132 or 32774, 分路设置, which no menu item gives), as the screenshots do.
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

// A command number of 32768 and up; 0 (none) for anything else.
int CommandNumber(const std::wstring& text) {
    if (text.empty() || text.size() > 5 ||
        text.find_first_not_of(L"0123456789") != std::wstring::npos)
        return 0;
    const int number = std::stoi(text);
    return number >= 32768 ? number : 0;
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
    const std::wstring arguments = commandLine != nullptr ? commandLine : L"";
    if (arguments == L"--version") {
        PrintToParent("pellrun " PELLRUN_VERSION "\n");
        return 0;
    }
    pellrun::win32::InitControls();
    pellrun::win32::CMainDlg window(pellrun::win32::WindowSettingsPath());
    if (arguments == L"--check-window") return CheckWindow(window);
    if (arguments.rfind(L"--command ", 0) == 0)
        window.GiveCommandOnOpening(CommandNumber(arguments.substr(10)));
    window.RunModal();
    return 0;
}
