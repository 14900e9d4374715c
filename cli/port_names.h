// Port arguments and the operator's labels for ports: every --port of every command takes a
// label ("工位3") as well as a port name or path, resolved here and nowhere else, and lines about
// a port are prefixed with its label when it has one.
#pragma once

#include <CLI/CLI.hpp>

#include <string>
#include <vector>

#include "cli/cli_options.h"

namespace pellrun::cli {

// Makes every --port option of `app`'s commands, added so far, turn a label of `options`'
// settings file into its path.
void ResolvePortLabels(CLI::App& app, const CliOptions& options);

// How a port is shown in front of its lines: its label (also when it is named by its device and
// the label is on its stable path), else the last part of its path ("工位3", "ttyUSB1", "COM3").
std::string PortShownName(const CliOptions& options, const std::string& port);
// The port's label, or empty when it has none.
std::string PortLabelOf(const CliOptions& options, const std::string& port);

}  // namespace pellrun::cli
