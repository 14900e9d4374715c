#include "core/download/folder_listing.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "core/download/name_order.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace pellrun {
namespace {

namespace fs = std::filesystem;

bool IsHidden(const fs::directory_entry& entry) {
#ifdef _WIN32
    const DWORD attributes = GetFileAttributesW(entry.path().c_str());
    return attributes != INVALID_FILE_ATTRIBUTES &&
           (attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) != 0;
#else
    return entry.path().filename().string().starts_with(".");
#endif
}

std::int64_t ReadableSize(const fs::path& path) {
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (!file) {
        return -1;
    }
    return static_cast<std::int64_t>(file.tellg());
}

}  // namespace

std::vector<ListedFile> ScanFolder(const std::string& folder) {
    struct Listed {
        fs::path name;
        std::int64_t size;
    };
    std::vector<Listed> listed;
    std::vector<ListedFile> files;
    std::error_code error;
    fs::directory_iterator entries(folder, error);
    if (error) {
        return files;
    }
    for (const fs::directory_entry& entry : entries) {
        std::error_code statusError;
        if (IsHidden(entry) || !entry.is_regular_file(statusError)) {
            continue;
        }
        listed.push_back({entry.path().filename(), ReadableSize(entry.path())});
    }
    std::sort(listed.begin(), listed.end(),
              [](const Listed& a, const Listed& b) { return NameBefore(a.name, b.name); });
    for (const Listed& file : listed)
        files.push_back({file.name.string(), file.size});
    return files;
}

}  // namespace pellrun
