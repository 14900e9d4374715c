// The operator's names for ports ("工位3" for the socket a bench cable goes to), one per stable
// port path, kept in settings.ini in our own section beside the other remembered choices:
// PortLabelCount, then PortLabelPath1 and PortLabelName1, PortLabelPath2 ...
#pragma once

#include <string>
#include <vector>

#include "core/link/port_listing.h"

namespace pellrun {

struct PortLabel {
    std::string path;  // the stable path it names (see PortInfo::LabelKey)
    std::string name;  // "工位3"
};

enum class PortLabelError {
    None,
    EmptyName,    // nothing but blanks
    BadName,      // control characters, a quote, '=', a path separator, or a port's own name
    NameTaken,    // another path has this name
    NoSuchLabel,  // nothing to remove
    NotWritten,   // the settings file could not be written
};

struct PortLabelResult {
    PortLabelError error = PortLabelError::None;
    std::string detail;  // the name or path concerned; the OS's reason when not written
    bool ok() const { return error == PortLabelError::None; }
    explicit operator bool() const { return ok(); }
};

// The labels kept; rows without a path or a name are skipped.
std::vector<PortLabel> LoadPortLabels(const std::string& settingsPath);

// Names `path` (blanks around `name` are dropped); replaces the path's old name.
PortLabelResult SetPortLabel(const std::string& settingsPath, const std::string& path,
                             const std::string& name);

// Removes the label of `pathOrName`: a labelled path, or a label.
PortLabelResult RemovePortLabel(const std::string& settingsPath, const std::string& pathOrName);

// The label of `path`, or empty.
std::string LabelOf(const std::vector<PortLabel>& labels, const std::string& path);

// What a port argument names: the labelled path when `text` is a label, else `text` itself.
std::string ResolvePortName(const std::vector<PortLabel>& labels, const std::string& text);

// The path a port's label is kept under: the stable path of the port among `ports` that `port`
// names (by its name, device path or stable path), else the device path `port` stands for (a
// virtual module's link, an adapter that is away).
std::string LabelKeyOf(const std::vector<PortInfo>& ports, const std::string& port);

// The label of a port however it is named: by a labelled path, or by its name or device path
// when its stable path is labelled. Empty when it has none.
std::string PortLabelOf(const std::vector<PortLabel>& labels, const std::vector<PortInfo>& ports,
                        const std::string& port);

// The English reason for a refused label change ("name taken by /dev/...").
std::string Describe(const PortLabelResult& result);

}  // namespace pellrun
