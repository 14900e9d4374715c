// CRecApp: the program's start: common controls, the settings file, the main window.
#pragma once

#include <filesystem>
#include <string>

namespace pellrun::win32 {

// Registers the common control classes the windows use (list view, toolbar).
void InitControls();

// settings.ini as the window uses it: beside the executable when that folder is writable.
std::string WindowSettingsPath();

// What pellrun.exe is started with. It takes no arguments but these:
//   --version        prints the version and ends;
//   --check-window   opens the main window, lets it draw, closes it and ends (0 when it opened);
//   --command N      gives the main window command N once it is up (N a number of menu 132),
//                    as the screenshots do;
//   --job FILE       opens the production job FILE once the window is up.
struct StartArguments {
    bool version = false;
    bool checkWindow = false;
    int command = 0;  // none
    std::filesystem::path job;
};
// `commandLine`: what follows the program's name, as Windows gives it (quotes around a path
// with blanks). Anything else is left alone.
StartArguments ParseStartArguments(const std::wstring& commandLine);

}  // namespace pellrun::win32
