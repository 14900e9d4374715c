// Port arguments and the operator's labels for ports: every --port of every command takes a
// label ("工位3") as well as a port name or path, resolved here and nowhere else, and lines about
// a port are prefixed with its label when it has one.
#pragma once

#include <CLI/CLI.hpp>

#include <string>
#include <vector>

#include "core/settings/port_labels.h"

namespace pellrun::cli {

// Adds the global --settings FILE (default: the settings.ini the window uses).
void AddSettingsOption(CLI::App& app);
// The settings file in use.
std::string SettingsPath();

// The labels kept in the settings file, read once.
const std::vector<pellrun::PortLabel>& PortLabels();

// Makes every --port option of `app`'s commands, added so far, turn a label into its path.
void ResolvePortLabels(CLI::App& app);

// How a port is shown in front of its lines: its label (also when it is named by its device and
// the label is on its stable path), else the last part of its path ("工位3", "ttyUSB1", "COM3").
std::string PortShownName(const std::string& port);
// The port's label, or empty when it has none.
std::string PortLabelOf(const std::string& port);

}  // namespace pellrun::cli
