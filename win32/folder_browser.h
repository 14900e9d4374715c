// The shell's folder browser, the one way the window asks for a folder.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "win32/win32_api.h"

namespace pellrun::win32 {

// Asks for a folder, owned by `owner`, opening on `start` when one is given (with none, the
// browser is shown as it comes: no callback, no prompt); nothing when cancelled or when the item
// chosen has no file-system path.
std::optional<std::filesystem::path> BrowseForFolder(HWND owner,
                                                     const std::filesystem::path& start = {},
                                                     const std::wstring& caption = {});

// A folder chooser as the window's commands call it: the shell's browser by default; tests put
// their own in place.
using FolderChooser = std::function<std::optional<std::filesystem::path>(
    HWND owner, const std::filesystem::path& start)>;

}  // namespace pellrun::win32
