// The completion counter in settings.ini: section DATA, key RunTime.
#pragma once

#include <cstdint>
#include <string>

#include "core/settings/private_profile.h"

namespace pellrun {

// The directory of the running executable with its trailing separator ("" when unknown).
std::string GetExeDirectory();

// settings.ini beside the executable when that directory is writable (a portable install);
// otherwise %APPDATA%\Pellrun\settings.ini on Windows, $XDG_CONFIG_HOME/pellrun/settings.ini
// (by default ~/.config/pellrun/settings.ini) elsewhere.
std::string SettingsFilePath(const std::string& exeDirectory);

// RunTime read as a signed decimal number; 0 when the file or entry is missing or empty.
std::int32_t LoadCounter(const std::string& settingsPath);

// Writes RunTime as "%d", creating the file and its folder when needed; says why when it failed.
ProfileWriteResult SaveCounter(const std::string& settingsPath, std::int32_t counter);

}  // namespace pellrun
