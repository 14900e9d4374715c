#include "core/settings/private_profile.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <set>
#include <sstream>
#include <string_view>
#include <system_error>
#include <vector>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace pellrun {
namespace {

constexpr const char* kBlanks = " \t";

struct ProfileText {
    std::vector<std::string> lines;  // without their line ends
    // The file's own, or the platform's for a new file. A view of a literal: GCC 12 at -O3 warns
    // (-Wrestrict, a false positive) on assigning a literal to a std::string here.
    std::string_view lineEnd;
    bool endsWithLineEnd = true;
    // Load cuts the mark off because it would sit before the "[" of a first-line header and hide
    // that section; Join puts it back.
    bool byteOrderMark = false;
};

constexpr const char* kByteOrderMark = "\xEF\xBB\xBF";

std::string Trim(const std::string& text) {
    const auto first = text.find_first_not_of(kBlanks);
    if (first == std::string::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(kBlanks);
    return text.substr(first, last - first + 1);
}

bool SameName(const std::string& a, const std::string& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) ==
               std::tolower(static_cast<unsigned char>(y));
    });
}

std::string_view PlatformLineEnd() {
#ifdef _WIN32
    return "\r\n";
#else
    return "\n";
#endif
}

namespace fs = std::filesystem;

// 1,048,576 bytes; a file of exactly this size is still accepted. The wording in Unusable repeats
// the limit and must change with it.
constexpr std::uintmax_t kMaxProfileBytes = 1 << 20;

// Why the file at `path` cannot be read or replaced as a settings file; empty when it can, or
// when there is no file.
std::string Unusable(const fs::path& path) {
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    // A missing file passes: a read then finds no section, and a write creates the file.
    if (!fs::exists(status)) return {};
    if (!fs::is_regular_file(status)) return "not a regular file";
    const std::uintmax_t size = fs::file_size(path, error);
    if (error) return error.message();
    if (size > kMaxProfileBytes) return "larger than 1 MiB";
    return {};
}

// The file a write must replace: the target of a symbolic link, else `path` itself.
fs::path WriteTarget(const fs::path& path) {
    std::error_code error;
    // A rename over a link would replace the link itself, so the write has to aim at the file
    // behind it.
    if (!fs::is_symlink(fs::symlink_status(path, error))) return path;
    const fs::path resolved = fs::weakly_canonical(path, error);
    return error ? path : resolved;
}

// Replacing a file by rename needs write permission on its folder, not on the file, so on POSIX
// systems a read-only file would be overwritten without this check. A missing file counts as
// writable, which lets the first write create it.
bool IsReadOnly(const fs::path& path) {
    std::error_code error;
    if (!fs::exists(path, error)) return false;
    // No write permission for anyone counts too: root could still replace such a file.
    const fs::perms writable =
        fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
    if ((fs::status(path, error).permissions() & writable) == fs::perms::none) return true;
#ifdef _WIN32
    return false;
#else
    return ::access(path.c_str(), W_OK) != 0;
#endif
}

// Several entries are read at start; the reason is said once per file.
void ReportUnusableOnce(const std::string& path, const std::string& why) {
    static std::mutex mutex;
    static std::set<std::string> reported;
    const std::lock_guard<std::mutex> lock(mutex);
    // insert().second is true only for a path not seen before. Paths are compared as spelled, and
    // a later, different reason for the same path is not printed.
    if (reported.insert(path).second) {
        std::cerr << "settings file " << path << " ignored: " << why << "\n";
    }
}

ProfileText Load(const std::string& path) {
    ProfileText text;
    text.lineEnd = PlatformLineEnd();
    if (!Unusable(path).empty()) return text;
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return text;
    }
    std::stringstream content;
    content << file.rdbuf();
    std::string all = content.str();
    if (all.starts_with(kByteOrderMark)) {
        text.byteOrderMark = true;
        all.erase(0, 3);
    }
    // One "\r\n" anywhere decides for the whole file, since Join ends every line alike. A file
    // without any line end keeps the platform's.
    if (all.find("\r\n") != std::string::npos) {
        text.lineEnd = "\r\n";
    } else if (all.find('\n') != std::string::npos) {
        text.lineEnd = "\n";
    }
    text.endsWithLineEnd = all.empty() || all.back() == '\n';
    std::size_t start = 0;
    // For "a=1\nb=2" the first line ends at 3 and start becomes 4; the second finds no '\n', ends
    // at 7, and start 8 stops the loop. A final '\n' adds no empty line, because start then equals
    // the size.
    while (start < all.size()) {
        auto end = all.find('\n', start);
        if (end == std::string::npos) {
            end = all.size();
        }
        std::string line = all.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        text.lines.push_back(line);
        start = end + 1;
    }
    return text;
}

// The section name of a "[name]" line, or nothing for any other line.
std::optional<std::string> SectionName(const std::string& line) {
    // "  [ Main ] ; note" gives "Main": text after the bracket is ignored. "[]" gives an empty
    // name, which is still a header and so ends the section before it.
    const std::string trimmed = Trim(line);
    if (trimmed.size() < 2 || trimmed.front() != '[') {
        return std::nullopt;
    }
    const auto close = trimmed.find(']');
    if (close == std::string::npos) {
        return std::nullopt;
    }
    return Trim(trimmed.substr(1, close - 1));
}

// Splits at the first '=', so " Port = 3" is an entry of "port". Lines without '=' and lines whose
// first non-blank is ';' never match.
bool IsEntryOf(const std::string& line, const std::string& key) {
    const auto equals = line.find('=');
    if (equals == std::string::npos || Trim(line).starts_with(";")) {
        return false;
    }
    return SameName(Trim(line.substr(0, equals)), key);
}

// Expects a line that IsEntryOf accepted. Blanks are trimmed before the quotes come off, so blanks
// inside the quotes survive; a lone quote character is kept as the value.
std::string EntryValue(const std::string& line) {
    std::string value = Trim(line.substr(line.find('=') + 1));
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        value = value.substr(1, value.size() - 2);
    }
    return value;
}

struct SectionSpan {
    std::size_t header = 0;  // index of the "[section]" line
    std::size_t end = 0;     // index one past its last line
};

// A section runs to the next header or the end of the file: with the lines "[A]", "x=1", "[B]",
// section A has header 0 and end 2. When a name occurs twice, the first section is used for
// reading and writing alike.
std::optional<SectionSpan> FindSection(const ProfileText& text, const std::string& section) {
    for (std::size_t i = 0; i < text.lines.size(); ++i) {
        const auto name = SectionName(text.lines[i]);
        if (!name || !SameName(*name, section)) {
            continue;
        }
        SectionSpan span{i, i + 1};
        while (span.end < text.lines.size() && !SectionName(text.lines[span.end])) {
            ++span.end;
        }
        return span;
    }
    return std::nullopt;
}

// The first matching line wins, so a read returns the same line that a write replaces.
std::optional<std::size_t> FindEntry(const ProfileText& text, const SectionSpan& span,
                                     const std::string& key) {
    for (std::size_t i = span.header + 1; i < span.end; ++i) {
        if (IsEntryOf(text.lines[i], key)) {
            return i;
        }
    }
    return std::nullopt;
}

void SetEntry(ProfileText& text, const std::string& section, const std::string& key,
              const std::string& value) {
    // The value goes in as given; quoting it is up to the caller. An existing line is replaced
    // whole, including its spelling of the key and any blanks around '='.
    const std::string entry = key + "=" + value;
    const auto span = FindSection(text, section);
    if (!span) {
        // A missing section is added at the end of the file, in place of any blank lines there.
        while (!text.lines.empty() && Trim(text.lines.back()).empty()) {
            text.lines.pop_back();
        }
        text.lines.push_back("[" + section + "]");
        text.lines.push_back(entry);
        return;
    }
    if (const auto line = FindEntry(text, *span, key)) {
        text.lines[*line] = entry;
        return;
    }
    // After the section's last line that is not blank, so blank separators stay below it.
    std::size_t insertAt = span->end;
    // With a header at 0, an entry at 1, a blank at 2 and the next header at 3, insertAt moves
    // from 3 to 2. The bound keeps the entry below the header when the section holds only blanks.
    while (insertAt > span->header + 1 && Trim(text.lines[insertAt - 1]).empty()) {
        --insertAt;
    }
    text.lines.insert(text.lines.begin() + static_cast<std::ptrdiff_t>(insertAt), entry);
}

std::string Join(const ProfileText& text) {
    std::string all = text.byteOrderMark ? kByteOrderMark : "";
    for (std::size_t i = 0; i < text.lines.size(); ++i) {
        all += text.lines[i];
        if (i + 1 < text.lines.size() || text.endsWithLineEnd) {
            all += text.lineEnd;
        }
    }
    return all;
}

std::string LastOsError() {
    return std::generic_category().message(errno);
}

// The temporary file lies in the target's own folder, so the rename stays on one file system and
// swaps the file in one step.
ProfileWriteResult ReplaceAtomically(const fs::path& target, const std::string& content) {
    fs::path temporary = target;
    temporary += ".tmp";
    {
        // Stream operations need not set errno; clearing it keeps an older, unrelated error out of
        // the reason.
        errno = 0;
        // Binary mode keeps Windows from turning the "\r\n" that Join wrote into "\r\r\n"; trunc
        // discards a leftover temporary file.
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        if (!file) {
            return {false, temporary.string() + ": " + LastOsError()};
        }
        file << content;
        // Without the flush, a full disk might show only when the destructor closes the file,
        // after the check below.
        file.flush();
        if (!file) {
            // Taken before close and remove, which may change errno.
            const std::string reason = temporary.string() + ": " + LastOsError();
            file.close();
            std::error_code ignored;
            fs::remove(temporary, ignored);
            return {false, reason};
        }
    }
    std::error_code error;
    // The block above has closed the stream by now; Windows does not normally rename a file that
    // is still open.
    fs::rename(temporary, target, error);
    if (error) {
        const std::string reason = target.string() + ": " + error.message();
        fs::remove(temporary, error);
        return {false, reason};
    }
    return {true, {}};
}

}  // namespace

bool HoldsControlCharacter(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7F;
    });
}

std::optional<std::string> ReadProfileString(const std::string& path, const std::string& section,
                                             const std::string& key) {
    // Load makes the same check but returns empty text without a word; asking here is what gets
    // the reason reported.
    if (const std::string why = Unusable(path); !why.empty()) {
        ReportUnusableOnce(path, why);
        return std::nullopt;
    }
    const ProfileText text = Load(path);
    const auto span = FindSection(text, section);
    if (!span) {
        return std::nullopt;
    }
    const auto line = FindEntry(text, *span, key);
    if (!line) {
        return std::nullopt;
    }
    // An entry with nothing after '=' gives an empty string, which callers can tell from a missing
    // one.
    return EntryValue(text.lines[*line]);
}

ProfileWriteResult WriteProfileString(const std::string& path, const std::string& section,
                                      const std::string& key, const std::string& value) {
    if (HoldsControlCharacter(section) || HoldsControlCharacter(key) ||
        HoldsControlCharacter(value)) {
        return {false, "the entry " + key + " holds a control character; nothing written"};
    }
    const fs::path target = WriteTarget(path);
    if (const std::string why = Unusable(target); !why.empty()) {
        return {false, target.string() + ": " + why};
    }
    if (IsReadOnly(target)) {
        return {false, target.string() + ": read-only file"};
    }
    ProfileText text = Load(target.string());
    text.endsWithLineEnd = true;
    SetEntry(text, section, key, value);
    return ReplaceAtomically(target, Join(text));
}

}  // namespace pellrun
