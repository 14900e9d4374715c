// The 工位名 (station name) of each 多路下载 socket: the label of the port its field names, kept
// in settings.ini per stable port path, where the command line finds it too. A socket's port
// field may name the port by its label.
#pragma once

#include <optional>
#include <string>

namespace pellrun::ui {

// The port a socket opens for what its field holds (trimmed; a label resolved); empty for an
// empty field.
std::string SocketPortPath(const std::string& settingsPath, const std::string& portField);
// The label kept for the port the field names; empty when it has none.
std::string SocketLabel(const std::string& settingsPath, const std::string& portField);

struct SocketLabelChange {
    bool changed = false;  // the kept labels changed
    std::string refusal;   // for the socket's state: why the name was not kept; empty when it was
    // What the port field says now, when it named the port by the label that went.
    std::optional<std::string> portField;
};
// Keeps `name` (trimmed) as the label of the port the field names; an empty name takes the label
// away. Nothing changes without a settings file or a port, or when the name is already kept.
SocketLabelChange EditSocketLabel(const std::string& settingsPath, const std::string& portField,
                                  const std::string& name);

}  // namespace pellrun::ui
