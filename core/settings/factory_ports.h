// The ports of the "多路下载" window, kept in settings.ini in our own section beside the other
// remembered choices: FactoryPortCount, then FactoryPort1, FactoryPort2, ...
#pragma once

#include <string>
#include <vector>

namespace pellrun {

std::vector<std::string> LoadFactoryPorts(const std::string& settingsPath);

// Replaces the list; false when the file could not be written.
bool SaveFactoryPorts(const std::string& settingsPath, const std::vector<std::string>& ports);

}  // namespace pellrun
