#include "ui/socket_labels.h"

#include "core/link/port_listing.h"
#include "core/link/serial_port.h"
#include "core/settings/port_labels.h"
#include "ui/factory_model.h"

namespace pellrun::ui {

namespace {

std::string Trimmed(const std::string& text) {
    const std::size_t begin = text.find_first_not_of(" \t");
    if (begin == std::string::npos) return {};
    return text.substr(begin, text.find_last_not_of(" \t") - begin + 1);
}

}  // namespace

std::string SocketPortPath(const std::string& settingsPath, const std::string& portField) {
    const std::string text = Trimmed(portField);
    if (text.empty()) return {};
    return PortPath(ResolvePortName(LoadPortLabels(settingsPath), text));
}

std::string SocketLabel(const std::string& settingsPath, const std::string& portField) {
    const std::string path = SocketPortPath(settingsPath, portField);
    const std::vector<PortLabel> labels = LoadPortLabels(settingsPath);
    if (path.empty() || labels.empty()) return {};
    return PortLabelOf(labels, ListPorts(), path);
}

SocketLabelChange EditSocketLabel(const std::string& settingsPath, const std::string& portField,
                                  const std::string& name) {
    SocketLabelChange change;
    const std::string path = SocketPortPath(settingsPath, portField);
    if (settingsPath.empty() || path.empty()) return change;
    const std::string key = LabelKeyOf(ListPorts(), path);
    const std::string wanted = Trimmed(name);
    const std::string kept = LabelOf(LoadPortLabels(settingsPath), key);
    if (wanted == kept) return change;
    const PortLabelResult result = wanted.empty() ? RemovePortLabel(settingsPath, key)
                                                  : SetPortLabel(settingsPath, key, wanted);
    if (!result) {
        change.refusal = PortLabelRefusalText(result);
        return change;
    }
    change.changed = true;
    // A field that named the port by its old label names it by its path now.
    if (!kept.empty() && Trimmed(portField) == kept) change.portField = key;
    return change;
}

}  // namespace pellrun::ui
