#include "cli/whole_file.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <system_error>

namespace pellrun::cli {

std::string WriteWholeFile(const std::filesystem::path& file,
                           const std::vector<std::uint8_t>& bytes) {
    std::filesystem::path partial = file;
    partial += ".partial";
    const auto failed = [&] {
        const std::string reason = std::strerror(errno);
        std::error_code ignored;
        std::filesystem::remove(partial, ignored);
        return "cannot write " + partial.string() + ": " + reason;
    };
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    if (!out) return failed();
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) return failed();
    // The rename replaces a symbolic link itself, never the file it points to.
    std::error_code error;
    std::filesystem::rename(partial, file, error);
    if (error) {
        std::filesystem::remove(partial, error);
        return "cannot write " + file.string() + ": " + error.message();
    }
    return {};
}

}  // namespace pellrun::cli
