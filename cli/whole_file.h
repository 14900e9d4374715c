// Files the commands write whole (a flash image, a dump): a reader never sees half of one, and a
// symbolic link at the path is replaced by the file instead of written through.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace pellrun::cli {

// Writes `bytes` to `file` through a temporary file beside it that replaces it only once it is
// whole; an error text (with the OS's reason) when that failed, and then no file is left.
std::string WriteWholeFile(const std::filesystem::path& file,
                           const std::vector<std::uint8_t>& bytes);

}  // namespace pellrun::cli
