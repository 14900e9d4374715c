// The recordings of a folder, in the order that decides each recording's number.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace pellrun {

struct ListedFile {
    std::filesystem::path path;  // exactly as the OS listed it; opened through this, never rebuilt
    std::string name;            // UTF-8 for display (may be lossy for names that are not UTF-8)
    std::int64_t size = -1;      // bytes; -1 when the file cannot be opened for reading
};

// A path as UTF-8 text for messages and lists.
std::string DisplayName(const std::filesystem::path& path);

// Why the entry at `path` cannot be read as a recording file although it is listed (a folder, a
// symbolic link to nothing, a named pipe, a device, a socket, or the OS's reason when its kind
// cannot be told); empty for a regular file. Never opens the entry: opening a named pipe would
// wait for a writer.
std::string NotAFileReason(const std::filesystem::path& path);

// Every entry of `folder` that is not hidden (POSIX: name beginning with "."; Windows: the hidden
// or system attribute), in the order an NTFS folder returns them (see NameBefore), so each keeps
// the number the operator sees it at. An entry that is not a regular file (NotAFileReason) is
// listed with size -1, as a file that cannot be opened is. Sub-folders are listed, not searched.
// A folder that cannot be read gives an empty list.
std::vector<ListedFile> ScanFolder(const std::filesystem::path& folder);

}  // namespace pellrun
