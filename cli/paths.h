// File names from the command line. Arguments are UTF-8 (see Utf8Arguments); a path built from a
// std::string would read them in the ANSI code page on Windows, so Chinese names would not open.
#pragma once

#include <CLI/CLI.hpp>

#include <filesystem>
#include <string>
#include <system_error>

namespace pellrun::cli {

inline std::filesystem::path PathFromUtf8(const std::string& text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

// CLI::ExistingDirectory for UTF-8 arguments.
inline CLI::Validator ExistingFolder() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            std::error_code error;
            if (std::filesystem::is_directory(PathFromUtf8(text), error)) return {};
            return "Directory does not exist: " + text;
        },
        "DIR");
}

}  // namespace pellrun::cli
