// CRecApp: the program's start: common controls, the settings file, the main window.
#pragma once

#include <string>

namespace pellrun::win32 {

// Registers the common control classes the windows use (list view, toolbar).
void InitControls();

// settings.ini as the window uses it: beside the executable when that folder is writable.
std::string WindowSettingsPath();

}  // namespace pellrun::win32
