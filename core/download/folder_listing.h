// The recordings of a folder, in the order that decides each recording's number.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace pellrun {

struct ListedFile {
    std::filesystem::path path;  // exactly as the OS listed it; opened through this, never rebuilt
    std::string name;        // file name with extension, without the folder (UTF-8, for display)
    std::int64_t size = -1;  // bytes; -1 when the file cannot be opened for reading
};

// Every regular file of `folder` that is not hidden (POSIX: name beginning with "."; Windows:
// the hidden or system attribute), sorted by name without regard to case. Sub-folders are not
// searched. A folder that cannot be read gives an empty list.
std::vector<ListedFile> ScanFolder(const std::filesystem::path& folder);

}  // namespace pellrun
