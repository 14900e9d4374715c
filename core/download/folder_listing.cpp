#include "core/download/folder_listing.h"

#include <algorithm>
#include <cctype>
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

std::string NotAFileReason(const fs::path& path) {
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    if (fs::is_regular_file(status)) return {};
    std::error_code linkError;
    if (status.type() == fs::file_type::not_found &&
        fs::is_symlink(fs::symlink_status(path, linkError)))
        return "符号链接指向的文件不存在";
    switch (status.type()) {
        case fs::file_type::directory:
            return "是文件夹，不是文件";
        case fs::file_type::fifo:
            return "是命名管道，不是普通文件";
        case fs::file_type::socket:
            return "是套接字，不是普通文件";
        case fs::file_type::block:
        case fs::file_type::character:
            return "是设备，不是普通文件";
        default:
            break;
    }
    return error ? error.message() : "不是普通文件";
}

// A sub-folder is where an operator keeps other things, so it is no row; one named like a
// recording is taken for one (a slip when copying), so it keeps its place and is refused.
bool IsOtherFolder(const fs::path& path) {
    std::error_code error;
    if (!fs::is_directory(path, error)) return false;
    std::string extension = path.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension != ".wav";
}

std::vector<ListedFile> ScanFolder(const fs::path& folder) {
    std::vector<ListedFile> files;
    std::error_code error;
    fs::directory_iterator entries(folder, error);
    if (error) {
        return files;
    }
    for (const fs::directory_entry& entry : entries) {
        if (IsHidden(entry) || IsOtherFolder(entry.path())) continue;
        const bool readable = NotAFileReason(entry.path()).empty();
        files.push_back({entry.path(), DisplayName(entry.path().filename()),
                         readable ? ReadableSize(entry.path()) : -1});
    }
    std::sort(files.begin(), files.end(), [](const ListedFile& a, const ListedFile& b) {
        return NameBefore(a.path.filename(), b.path.filename());
    });
    return files;
}

}  // namespace pellrun
