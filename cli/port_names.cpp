#include "cli/port_names.h"

#include "core/link/port_listing.h"

namespace pellrun::cli {

namespace {

std::string LastPathPart(const std::string& port) {
    const auto slash = port.find_last_of("/\\");
    return slash == std::string::npos ? port : port.substr(slash + 1);
}

void AddResolution(CLI::App& command, const CliOptions& options) {
    for (CLI::Option* option : command.get_options()) {
        if (option->check_lname("port"))
            option->transform(
                [&options](std::string text) {
                    return ResolvePortName(options.PortLabels(), text);
                },
                "", "port label");
    }
    for (CLI::App* sub : command.get_subcommands([](CLI::App*) { return true; }))
        AddResolution(*sub, options);
}

}  // namespace

void ResolvePortLabels(CLI::App& app, const CliOptions& options) {
    AddResolution(app, options);
}

std::string PortShownName(const CliOptions& options, const std::string& port) {
    const std::string label = PortLabelOf(options, port);
    return label.empty() ? LastPathPart(port) : label;
}

std::string PortLabelOf(const CliOptions& options, const std::string& port) {
    if (options.PortLabels().empty()) return {};
    return pellrun::PortLabelOf(options.PortLabels(), ListPorts(), port);
}

}  // namespace pellrun::cli
