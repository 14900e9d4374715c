// pellrun-cli ports: the serial ports, told apart by the socket their adapter is plugged into,
// with the operator's labels; --label and --remove-label keep those labels.
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>

#include "cli/commands.h"
#include "cli/exit_codes.h"
#include "cli/json_text.h"
#include "cli/paths.h"
#include "cli/port_names.h"
#include "core/link/port_listing.h"
#include "core/link/serial_port.h"

namespace pellrun::cli {

namespace {

struct PortsOptions {
    bool json = false;
    std::string label;        // PATH=NAME
    std::string removeLabel;  // PATH or NAME
    std::string systemRoot;   // tests: a folder holding sys/ and dev/
};

// A port of the listing, or a labelled path that is not plugged in now.
struct Row {
    // Empty for a labelled path that is not plugged in; both print functions test it for presence.
    std::optional<PortInfo> port;
    std::string key;    // the labelled (stable) path
    std::string label;  // may be empty
    // Unset when the port was not probed, so it is reported neither as free nor as busy.
    std::optional<bool> free;
};

// Default roots stand for the system's own ports; with --system-root both folders are taken below
// it.
PortListingRoots RootsOf(const PortsOptions& options) {
    if (options.systemRoot.empty()) return {};
    const auto root = PathFromUtf8(options.systemRoot);
    return {root / "sys", root / "dev"};
}

std::vector<Row> Rows(const CliOptions& shared, const std::vector<PortInfo>& ports, bool probe) {
    std::vector<Row> rows;
    const auto& labels = shared.PortLabels();
    for (const PortInfo& port : ports) {
        Row row{port, port.LabelKey(), LabelOf(labels, port.LabelKey()), std::nullopt};
        if (probe) row.free = ProbePortName(port.devicePath) == 1;
        rows.push_back(std::move(row));
    }
    for (const pellrun::PortLabel& label : labels) {
        if (!FindPort(ports, label.path))
            rows.push_back({std::nullopt, label.path, label.name, {}});
    }
    return rows;
}

// Each part brings its own two leading spaces, so a missing one leaves no gap: ids 1234:5678 and
// location 1-2 alone give "  1234:5678  at 1-2". The product id appears only along with a vendor
// id.
std::string UsbText(const PortInfo& port) {
    std::string text;
    if (!port.vendorId.empty()) text += "  " + port.vendorId + ":" + port.productId;
    if (!port.product.empty()) text += "  " + port.product;
    if (!port.serialNumber.empty()) text += "  serial " + port.serialNumber;
    if (!port.location.empty()) text += "  at " + port.location;
    return text;
}

void PrintText(const std::vector<Row>& rows) {
    for (const Row& row : rows) {
        std::cout << (row.label.empty() ? "" : "[" + row.label + "] ") << row.key << "\n";
        if (!row.port) {
            std::cout << "    not plugged in\n";
            continue;
        }
        std::cout << "    " << row.port->name << UsbText(*row.port);
        // Tests that the value is set before reading it; an unprobed port gets no mark.
        if (row.free && !*row.free) std::cout << "  (busy)";
        std::cout << "\n";
    }
}

// A text the system did not give (or a port that is not there) is null, as in the events.
std::string JsonTextOrNull(const std::string& text) {
    return text.empty() ? "null" : JsonString(text);
}

void PrintJson(const std::vector<Row>& rows) {
    std::string out = "[";
    for (const Row& row : rows) {
        out += out.size() > 1 ? ",\n " : "";
        const PortInfo port = row.port.value_or(PortInfo{});
        out += "{\"path\":" + JsonString(row.key) + ",\"label\":" + JsonTextOrNull(row.label) +
               ",\"present\":" + (row.port ? "true" : "false") +
               ",\"name\":" + JsonTextOrNull(port.name) +
               ",\"device\":" + JsonTextOrNull(port.devicePath) +
               ",\"stable_path\":" + JsonTextOrNull(port.stablePath) +
               ",\"location\":" + JsonTextOrNull(port.location) +
               ",\"vendor_id\":" + JsonTextOrNull(port.vendorId) +
               ",\"product_id\":" + JsonTextOrNull(port.productId) +
               ",\"serial_number\":" + JsonTextOrNull(port.serialNumber) +
               ",\"product\":" + JsonTextOrNull(port.product) +
               ",\"manufacturer\":" + JsonTextOrNull(port.manufacturer) +
               ",\"free\":" + (row.free ? (*row.free ? "true" : "false") : "null") + "}";
    }
    std::cout << out << "]\n";
}

// The path a label is kept under: a label names its own path (so a label can be renamed); a port
// plugged in now, named by its name or any of its paths, gives its stable path; any other path
// must exist (a link such as a virtual module's).
std::optional<std::string> LabelPathFor(const CliOptions& shared, const std::string& text,
                                        const std::vector<PortInfo>& ports) {
    const std::string labelled = ResolvePortName(shared.PortLabels(), text);
    if (labelled != text) return labelled;
    if (const PortInfo* port = FindPort(ports, text)) return port->LabelKey();
    std::error_code error;
    if (std::filesystem::exists(PathFromUtf8(text), error)) return text;
    return std::nullopt;
}

int SetLabel(const CliOptions& shared, const std::string& assignment,
             const std::vector<PortInfo>& ports) {
    const auto equals = assignment.find('=');
    if (equals == std::string::npos || equals == 0) {
        std::cerr << "--label " << assignment << ": expected PATH=NAME\n";
        return kExitUsage;
    }
    const auto path = LabelPathFor(shared, assignment.substr(0, equals), ports);
    if (!path) {
        std::cerr << "--label: no such port: " << assignment.substr(0, equals) << "\n";
        return kExitUsage;
    }
    const PortLabelResult result =
        SetPortLabel(shared.SettingsPath(), *path, assignment.substr(equals + 1));
    if (!result) {
        std::cerr << "--label: " << Describe(result) << "\n";
        return result.error == PortLabelError::NotWritten ? kExitFailed : kExitUsage;
    }
    std::cout << "[" << LabelOf(LoadPortLabels(shared.SettingsPath()), *path) << "] " << *path
              << "\n";
    return kExitOk;
}

int RemoveLabel(const CliOptions& shared, const std::string& pathOrName,
                const std::vector<PortInfo>& ports) {
    const PortInfo* port = FindPort(ports, pathOrName);
    const PortLabelResult result =
        RemovePortLabel(shared.SettingsPath(), port ? port->LabelKey() : pathOrName);
    if (!result) {
        std::cerr << "--remove-label: " << Describe(result) << "\n";
        return result.error == PortLabelError::NotWritten ? kExitFailed : kExitUsage;
    }
    return kExitOk;
}

int RunPorts(const CliOptions& shared, const PortsOptions& options) {
    const std::vector<PortInfo> ports = ListPorts(RootsOf(options));
    if (!options.label.empty()) return SetLabel(shared, options.label, ports);
    if (!options.removeLabel.empty()) return RemoveLabel(shared, options.removeLabel, ports);
    // Opening a port to see whether it is free only makes sense for the system's own.
    const auto rows = Rows(shared, ports, options.systemRoot.empty());
    if (options.json)
        PrintJson(rows);
    else
        PrintText(rows);
    return kExitOk;
}

}  // namespace

// Runs the first registered command that was parsed and returns its exit code. CLI11 marks a
// parent as parsed along with its subcommand, so registering both would let the earlier entry win.
int Commands::RunParsed() const {
    for (const auto& [command, run] : runs_) {
        if (command->parsed()) return run();
    }
    return kExitUsage;
}

void AddPortsCommand(CLI::App& app, Commands& commands, const CliOptions& shared) {
    auto options = std::make_shared<PortsOptions>();
    CLI::App* command = app.add_subcommand(
        "ports",
        "List the serial ports with the socket each adapter is plugged into (its stable path), "
        "its USB ids and its label");
    command->add_flag("--json", options->json, "Print JSON");
    const auto label =
        command
            ->add_option("--label", options->label,
                         "Give a port a label, for example /dev/serial/by-path/...=工位3; the "
                         "label then works wherever --port is taken")
            ->option_text("PATH=NAME");
    command
        ->add_option("--remove-label", options->removeLabel,
                     "Remove the label of a port (its path or the label itself)")
        ->option_text("PATH|NAME")
        ->excludes(label);
    command->add_option("--system-root", options->systemRoot)->group("");  // tests: a fake sysfs
    commands.Add(command, [options, &shared] { return RunPorts(shared, *options); });
}

}  // namespace pellrun::cli
