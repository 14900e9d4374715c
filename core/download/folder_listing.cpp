/*
 * Lists a folder's visible regular files with their sizes and sorts them by name; the resulting
 * order is what later numbers the recordings.
 */
#include "core/download/folder_listing.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "core/download/name_order.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace pellrun {

namespace fs = std::filesystem;

namespace {

bool IsHidden(const fs::directory_entry& entry) {
#ifdef _WIN32
    const DWORD attributes = GetFileAttributesW(entry.path().c_str());
    // A failed attribute query counts as not hidden, so the file stays listed.
    return attributes != INVALID_FILE_ATTRIBUTES &&
           (attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) != 0;
#else
    return entry.path().filename().string().starts_with(".");
#endif
}

std::int64_t ReadableSize(const fs::path& path) {
    // Opening at the end gives the size through tellg and also proves the file can be opened for
    // reading.
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (!file) {
        return -1;
    }
    return static_cast<std::int64_t>(file.tellg());
}

}  // namespace

std::string DisplayName(const fs::path& path) {
#ifdef _WIN32
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
#else
    return path.string();
#endif
}

std::vector<ListedFile> ScanFolder(const fs::path& folder) {
    std::vector<ListedFile> files;
    std::error_code error;
    fs::directory_iterator entries(folder, error);
    if (error) {
        return files;
    }
    for (const fs::directory_entry& entry : entries) {
        std::error_code statusError;
        // With an error code, an entry whose type cannot be determined is skipped instead of
        // throwing.
        if (IsHidden(entry) || !entry.is_regular_file(statusError)) {
            continue;
        }
        files.push_back(
            {entry.path(), DisplayName(entry.path().filename()), ReadableSize(entry.path())});
    }
    std::sort(files.begin(), files.end(), [](const ListedFile& a, const ListedFile& b) {
        // Sorts on the real file name, since the display name may be lossy.
        return NameBefore(a.path.filename(), b.path.filename());
    });
    return files;
}

}  // namespace pellrun
