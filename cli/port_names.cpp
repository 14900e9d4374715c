/*
 * Turns the operator's port labels into paths and back, using one settings file per run.
 * AddResolution hooks the --port options so that parsing looks their values up in PortLabels, and
 * PortShownName goes the other way for output. The path and the labels are both fixed at first
 * use, so --settings has to be parsed before anything asks for a label.
 */
#include "cli/port_names.h"

#include <optional>

#include "core/link/port_listing.h"
#include "core/settings/counter.h"

namespace pellrun::cli {

namespace {

std::string g_settingsPath;
std::optional<std::vector<pellrun::PortLabel>> g_labels;

std::string LastPathPart(const std::string& port) {
    const auto slash = port.find_last_of("/\\");
    return slash == std::string::npos ? port : port.substr(slash + 1);
}

void AddResolution(CLI::App& command) {
    for (CLI::Option* option : command.get_options()) {
        if (option->check_lname("port"))
            option->transform([](std::string text) { return ResolvePortName(PortLabels(), text); },
                              "", "port label");
    }
    // The accept-all filter matters: without one, CLI11 returns just the subcommands already
    // parsed.
    for (CLI::App* sub : command.get_subcommands([](CLI::App*) { return true; }))
        AddResolution(*sub);
}

}  // namespace

void AddSettingsOption(CLI::App& app) {
    app.add_option("--settings", g_settingsPath,
                   "The settings file (port labels); default: the window's settings.ini")
        ->option_text("FILE");
}

std::string SettingsPath() {
    if (g_settingsPath.empty()) g_settingsPath = SettingsFilePath(GetExeDirectory());
    return g_settingsPath;
}

const std::vector<pellrun::PortLabel>& PortLabels() {
    if (!g_labels) g_labels = LoadPortLabels(SettingsPath());
    return *g_labels;
}

void ResolvePortLabels(CLI::App& app) {
    AddResolution(app);
}

std::string PortShownName(const std::string& port) {
    const std::string label = PortLabelOf(port);
    return label.empty() ? LastPathPart(port) : label;
}

std::string PortLabelOf(const std::string& port) {
    // With no labels there is nothing to match, so listing the ports is skipped.
    if (PortLabels().empty()) return {};
    return pellrun::PortLabelOf(PortLabels(), ListPorts(), port);
}

}  // namespace pellrun::cli
