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
#include <string_view>

namespace pellrun {

// A file that is not a regular file (a folder, a FIFO, a device) or is larger than 1 MiB is
// treated as missing when read, and never replaced when written. A symbolic link is followed: the
// write replaces the file it points to, and the link stays.

// The value of `key` in `section`, or nothing when the file, the section or the key is missing.
// When the file is there but unusable, says why on stderr.
std::optional<std::string> ReadProfileString(const std::string& path, const std::string& section,
                                             const std::string& key);

struct ProfileWriteResult {
    bool ok = false;
    std::string reason;  // why the file was not written, with the OS's words
    explicit operator bool() const { return ok; }
};

// A byte below 0x20 or 0x7F: a line break in a value would write a line of its own.
bool HoldsControlCharacter(std::string_view text);

// <windows.h> makes WriteProfileString a macro for the OS's own win.ini function; ours is another
// one, so the macro goes wherever this header follows <windows.h>.
#ifdef WriteProfileString
#undef WriteProfileString
#endif

// Sets `key` in `section` to `value`, creating the file, the section and the entry as needed.
// A read-only file is left as it is and the write fails; so does a section, key or value that
// holds a control character, and then nothing is written.
ProfileWriteResult WriteProfileString(const std::string& path, const std::string& section,
                                      const std::string& key, const std::string& value);

}  // namespace pellrun
