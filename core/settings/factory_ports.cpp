/*
 * Keeps a list of ports as a count and one key per row, numbered from 1. Loading reads as many
 * keys as the count says, up to 64, and a missing key gives an empty string, so that later ports
 * keep their row.
 */
#include "core/settings/factory_ports.h"

#include "core/settings/ini_file.h"
#include "core/settings/remembered_choices.h"

namespace pellrun {

namespace {

constexpr const char* kCountKey = "FactoryPortCount";
constexpr int kMostPorts = 64;

std::string PortKey(int number) {
    return "FactoryPort" + std::to_string(number);
}

}  // namespace

std::vector<std::string> LoadFactoryPorts(const std::string& settingsPath) {
    const CIniFile ini(settingsPath.c_str());
    const int count = ini.GetInt(kRememberedSection, kCountKey, 0, 10);
    std::vector<std::string> ports;
    for (int number = 1; number <= count && number <= kMostPorts; ++number)
        ports.push_back(ini.GetStringAlloc(kRememberedSection, PortKey(number).c_str(), ""));
    return ports;
}

bool SaveFactoryPorts(const std::string& settingsPath, const std::vector<std::string>& ports) {
    const CIniFile ini(settingsPath.c_str());
    // Read before the new count replaces it, to know which old rows to empty: going from 5 ports
    // to 3 clears FactoryPort4 and FactoryPort5.
    const int previous = ini.GetInt(kRememberedSection, kCountKey, 0, 10);
    bool written = ini.WriteInt(kRememberedSection, kCountKey, static_cast<int>(ports.size()), 10);
    // The write stands before `written` in the condition, so one failed row does not keep the
    // later ones from being tried.
    for (std::size_t i = 0; i < ports.size(); ++i)
        written = ini.WriteString(kRememberedSection, PortKey(static_cast<int>(i) + 1).c_str(),
                                  ports[i].c_str()) &&
                  written;
    // Keys of rows removed since are left empty rather than kept with an old port.
    for (int number = static_cast<int>(ports.size()) + 1; number <= previous; ++number)
        ini.WriteString(kRememberedSection, PortKey(number).c_str(), "");
    return written;
}

}  // namespace pellrun
