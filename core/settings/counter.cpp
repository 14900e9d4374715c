/*
 * Finds the settings file and keeps one number in it. GetExeDirectory's result is what
 * SettingsFilePath takes, and the path that returns is what LoadCounter and SaveCounter work on.
 * The folder is chosen anew on each SettingsFilePath call, so if the executable's folder stops
 * being writable, a later call names a different file with its own counter.
 */
#include "core/settings/counter.h"

#include <cstdlib>
#include <filesystem>

#include "core/settings/ini_file.h"

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#undef WriteProfileString  // Win32's own, a macro; ours is pellrun::WriteProfileString
#else
#include <unistd.h>
#endif

namespace pellrun {
namespace {

constexpr const char* kSection = "DATA";
constexpr const char* kKey = "RunTime";
constexpr const char* kFileName = "settings.ini";

bool IsWritableDirectory(const std::string& directory) {
    std::error_code error;
    // An empty or missing directory counts as not writable, which sends SettingsFilePath to the
    // per-user folder.
    if (directory.empty() || !std::filesystem::is_directory(directory, error)) {
        return false;
    }
#ifdef _WIN32
    return _access(directory.c_str(), 2) == 0;
#else
    return access(directory.c_str(), W_OK) == 0;
#endif
}

// The per-user folder that holds our folder of settings.
std::filesystem::path UserConfigDirectory() {
#ifdef _WIN32
    if (const wchar_t* appData = _wgetenv(L"APPDATA"); appData != nullptr && *appData != L'\0') {
        return std::filesystem::path(appData) / "Pellrun";
    }
    return ".";
#else
    // XDG_CONFIG_HOME wins over HOME; either counts as unset when empty, and with neither the
    // current directory is used.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && *xdg != '\0') {
        return std::filesystem::path(xdg) / "pellrun";
    }
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        return std::filesystem::path(home) / ".config" / "pellrun";
    }
    return ".";
#endif
}

}  // namespace

std::string GetExeDirectory() {
#ifdef _WIN32
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    const std::string full = path;
    const auto separator = full.find_last_of('\\');
#else
    std::error_code error;
    const std::string full = std::filesystem::read_symlink("/proc/self/exe", error).string();
    const auto separator = full.find_last_of('/');
#endif
    // The separator is kept: /opt/pellrun/app gives /opt/pellrun/. A failed lookup leaves `full`
    // empty, so no separator is found and the result is empty.
    return separator == std::string::npos ? std::string() : full.substr(0, separator + 1);
}

std::string SettingsFilePath(const std::string& exeDirectory) {
    if (IsWritableDirectory(exeDirectory)) {
        return (std::filesystem::path(exeDirectory) / kFileName).string();
    }
    return (UserConfigDirectory() / kFileName).string();
}

std::int32_t LoadCounter(const std::string& settingsPath) {
    return CIniFile(settingsPath.c_str()).GetInt(kSection, kKey, 0, 10);
}

ProfileWriteResult SaveCounter(const std::string& settingsPath, std::int32_t counter) {
    std::error_code ignored;
    // A failure here is not reported by itself; the result of the write below is what the caller
    // sees.
    std::filesystem::create_directories(std::filesystem::path(settingsPath).parent_path(), ignored);
    char text[65] = {};
    IntToText(counter, text, 10);
    return WriteProfileString(settingsPath, kSection, kKey, text);
}

}  // namespace pellrun
