// Initialisation files in the Windows private-profile format: "[section]" lines followed by
// "key=value" lines.
//
// Section and key names match without regard to case; blanks around a value and one pair of
// matching quotes around it are removed. A write changes only the line of its entry (or adds the
// entry, and its section, when missing) and leaves every other line as it is. The new file is
// written beside the old one and then renamed over it, so a crash never leaves half a file.
#pragma once

#include <optional>
#include <string>

namespace pellrun {

// The value of `key` in `section`, or nothing when the file, the section or the key is missing.
std::optional<std::string> ReadProfileString(const std::string& path, const std::string& section,
                                             const std::string& key);

// Sets `key` in `section` to `value`, creating the file, the section and the entry as needed.
// Returns true when the file was written.
bool WriteProfileString(const std::string& path, const std::string& section, const std::string& key,
                        const std::string& value);

}  // namespace pellrun
