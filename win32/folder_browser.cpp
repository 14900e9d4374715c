#include "win32/folder_browser.h"

namespace pellrun::win32 {

namespace {

// The browser opens on `start` (passed as the callback's data) once it is up.
int CALLBACK SelectStartFolder(HWND browser, UINT message, LPARAM, LPARAM start) {
    if (message == BFFM_INITIALIZED && start != 0)
        SendMessageW(browser, BFFM_SETSELECTIONW, TRUE, start);
    return 0;
}

}  // namespace

std::optional<std::filesystem::path> BrowseForFolder(HWND owner, const std::filesystem::path& start,
                                                     const std::wstring& caption) {
    const std::wstring startText = start.wstring();
    wchar_t displayName[MAX_PATH] = {};
    BROWSEINFOW browse{};
    browse.hwndOwner = owner;
    browse.pszDisplayName = displayName;
    browse.lpszTitle = caption.c_str();
    if (!startText.empty()) {
        browse.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
        browse.lpfn = SelectStartFolder;
        browse.lParam = reinterpret_cast<LPARAM>(startText.c_str());
    }
    PIDLIST_ABSOLUTE item = SHBrowseForFolderW(&browse);
    if (item == nullptr) return std::nullopt;
    wchar_t path[MAX_PATH] = {};
    const bool isFolder = SHGetPathFromIDListW(item, path);
    CoTaskMemFree(item);
    if (!isFolder) return std::nullopt;
    return std::filesystem::path(path);
}

}  // namespace pellrun::win32
