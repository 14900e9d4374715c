// The order in which an NTFS folder returns its names, which decides each recording's number.
#pragma once

#include <filesystem>

namespace pellrun {

// True when the file name `a` comes before `b`: names compared as UTF-16 code units after simple
// upper-casing, ties broken by the exact name. A name that is not valid UTF-8 (POSIX) comes after
// every valid one; such names are ordered by their bytes.
bool NameBefore(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace pellrun
