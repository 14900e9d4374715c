/*
 * Keeps names for serial ports in the settings file and translates between a name and a port's
 * path. SetPortLabel and RemovePortLabel load the whole list, change it in memory and write it all
 * back through SaveLabels, with no lock in between, so changes to one file have to take turns. The
 * lookups work on a list the caller has loaded and see a change only after it is loaded again. In
 * a PortLabelResult the meaning of `detail` depends on the error, and Describe puts the two into
 * words.
 */
#include "core/settings/port_labels.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "core/link/serial_port.h"
#include "core/settings/private_profile.h"
#include "core/settings/remembered_choices.h"

namespace pellrun {

namespace {

constexpr const char* kCountKey = "PortLabelCount";
constexpr int kMostLabels = 256;

std::string PathKey(std::size_t number) {
    return "PortLabelPath" + std::to_string(number);
}
std::string NameKey(std::size_t number) {
    return "PortLabelName" + std::to_string(number);
}

std::string Trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    // The last non-blank exists, because one was found above, and it is not before `first`. Blanks
    // inside the name stay.
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Only `text` is raised to upper case, so `prefix` has to be given in capitals.
bool StartsWithNoCase(const std::string& text, const std::string& prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    return true;
}

// A name that could be taken for a port (COM3, ttyUSB0) or a path would change what another
// --port argument opens; quotes and control characters do not survive the settings file, and
// '=' would make `--label PATH=NAME` read two ways.
bool IsAcceptableName(const std::string& name) {
    // Bytes from 0x80 up pass, so a name may hold UTF-8 characters beyond ASCII.
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7F || c == '"' || c == '=' || c == '/' || c == '\\') return false;
    // Without the length check a plain COM would be refused, because all_of is true for an empty
    // range. COM3 is refused and COM3a is not; with TTY the prefix alone is enough.
    const bool comName = StartsWithNoCase(name, "COM") && name.size() > 3 &&
                         std::all_of(name.begin() + 3, name.end(),
                                     [](unsigned char c) { return std::isdigit(c) != 0; });
    return !comName && !StartsWithNoCase(name, "TTY");
}

// Quoted, so that the file's reader keeps them exactly.
bool WriteValue(const std::string& settingsPath, const std::string& key, const std::string& value,
                std::string& reason) {
    const ProfileWriteResult written =
        WriteProfileString(settingsPath, kRememberedSection, key, "\"" + value + "\"");
    if (!written) reason = written.reason;
    return written.ok;
}

PortLabelResult SaveLabels(const std::string& settingsPath, const std::vector<PortLabel>& labels) {
    // Read before the count is overwritten, to know which rows to empty: going from 4 labels to 2
    // empties rows 3 and 4.
    const int previous = [&] {
        const auto text = ReadProfileString(settingsPath, kRememberedSection, kCountKey);
        return text ? std::atoi(text->c_str()) : 0;
    }();
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(settingsPath).parent_path(), ignored);
    std::string reason;
    bool written = true;
    // Rows go first and the count after them, so a row that fails stops the save with the old
    // count still in the file. Nothing is written after a failure, so `reason` keeps the one that
    // caused it.
    for (std::size_t i = 0; i < labels.size() && written; ++i) {
        written = WriteValue(settingsPath, PathKey(i + 1), labels[i].path, reason) &&
                  WriteValue(settingsPath, NameKey(i + 1), labels[i].name, reason);
    }
    written = written && WriteValue(settingsPath, kCountKey, std::to_string(labels.size()), reason);
    // Rows beyond the new count are emptied rather than left holding an old label.
    for (int number = static_cast<int>(labels.size()) + 1; written && number <= previous;
         ++number) {
        const auto row = static_cast<std::size_t>(number);
        written = WriteValue(settingsPath, PathKey(row), "", reason) &&
                  WriteValue(settingsPath, NameKey(row), "", reason);
    }
    if (!written) return {PortLabelError::NotWritten, reason};
    return {};
}

}  // namespace

std::vector<PortLabel> LoadPortLabels(const std::string& settingsPath) {
    std::vector<PortLabel> labels;
    const auto countText = ReadProfileString(settingsPath, kRememberedSection, kCountKey);
    // Text without a number gives 0, and a count of 0 or below reads no rows.
    const int count = countText ? std::min(std::atoi(countText->c_str()), kMostLabels) : 0;
    for (int number = 1; number <= count; ++number) {
        const auto row = static_cast<std::size_t>(number);
        auto path = ReadProfileString(settingsPath, kRememberedSection, PathKey(row));
        auto name = ReadProfileString(settingsPath, kRememberedSection, NameKey(row));
        // A row with either half missing or empty is skipped without an error; the next save
        // numbers the rows anew and closes the gap.
        if (path && name && !path->empty() && !name->empty())
            labels.push_back({std::move(*path), std::move(*name)});
    }
    return labels;
}

PortLabelResult SetPortLabel(const std::string& settingsPath, const std::string& path,
                             const std::string& name) {
    const std::string cleanName = Trimmed(name);
    if (cleanName.empty()) return {PortLabelError::EmptyName, name};
    if (!IsAcceptableName(cleanName)) return {PortLabelError::BadName, cleanName};
    std::vector<PortLabel> labels = LoadPortLabels(settingsPath);
    // Names are compared byte for byte, so Left and left are two labels. The path's own row does
    // not count as taken, so giving it the same name again is accepted.
    for (const PortLabel& label : labels)
        if (label.name == cleanName && label.path != path)
            return {PortLabelError::NameTaken, label.path};
    const auto own = std::find_if(labels.begin(), labels.end(),
                                  [&](const PortLabel& label) { return label.path == path; });
    if (own != labels.end())
        own->name = cleanName;
    else
        labels.push_back({path, cleanName});
    return SaveLabels(settingsPath, labels);
}

PortLabelResult RemovePortLabel(const std::string& settingsPath, const std::string& pathOrName) {
    std::vector<PortLabel> labels = LoadPortLabels(settingsPath);
    // remove_if only moves the kept labels forward and returns their new end. That equals end()
    // only when nothing matched, so the test below has to come before the erase.
    const auto removed = std::remove_if(labels.begin(), labels.end(), [&](const PortLabel& label) {
        return label.path == pathOrName || label.name == pathOrName;
    });
    if (removed == labels.end()) return {PortLabelError::NoSuchLabel, pathOrName};
    labels.erase(removed, labels.end());
    return SaveLabels(settingsPath, labels);
}

std::string LabelOf(const std::vector<PortLabel>& labels, const std::string& path) {
    for (const PortLabel& label : labels)
        if (label.path == path) return label.name;
    // Empty can stand for "no label", because LoadPortLabels drops rows with an empty name.
    return {};
}

std::string ResolvePortName(const std::vector<PortLabel>& labels, const std::string& text) {
    for (const PortLabel& label : labels)
        if (label.name == text) return label.path;
    // Text that matches no label is handed back unchanged, to be used as the port itself.
    return text;
}

std::string LabelKeyOf(const std::vector<PortInfo>& ports, const std::string& port) {
    // The port is looked up as given, then in the form PortPath gives it; when neither is listed,
    // that form serves as the key.
    if (const PortInfo* listed = FindPort(ports, port)) return listed->LabelKey();
    const std::string device = PortPath(port);
    if (const PortInfo* listed = FindPort(ports, device)) return listed->LabelKey();
    return device;
}

std::string PortLabelOf(const std::vector<PortLabel>& labels, const std::vector<PortInfo>& ports,
                        const std::string& port) {
    // A label stored under the exact text of `port` wins over one stored under its key.
    const std::string own = LabelOf(labels, port);
    return own.empty() ? LabelOf(labels, LabelKeyOf(ports, port)) : own;
}

std::string Describe(const PortLabelResult& result) {
    switch (result.error) {
        case PortLabelError::None:
            return "done";
        case PortLabelError::EmptyName:
            return "a label needs a name";
        case PortLabelError::BadName:
            return "\"" + result.detail +
                   "\" cannot be a label: no quotes, '=', path separators or control characters, "
                   "and not a port's name (COMn, tty...)";
        case PortLabelError::NameTaken:
            return "the label is already given to " + result.detail;
        case PortLabelError::NoSuchLabel:
            return "no label for " + result.detail;
        case PortLabelError::NotWritten:
            return "settings not written: " + result.detail;
    }
    return {};
}

}  // namespace pellrun
