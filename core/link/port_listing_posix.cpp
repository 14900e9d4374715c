// The serial ports as Linux's sysfs describes them, with udev's /dev/serial/by-path links.
#include <algorithm>
#include <fstream>
#include <map>
#include <string>
#include <system_error>

#include "core/link/port_listing.h"

namespace pellrun {

namespace fs = std::filesystem;

namespace {

// A sysfs attribute's text without its line end; empty when the file is missing.
std::string ReadAttribute(const fs::path& file) {
    std::ifstream in(file);
    std::string text;
    std::getline(in, text);
    while (!text.empty() && (text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    return text;
}

// The name of the folder a sysfs link points to ("usb-serial" for .../subsystem).
std::string LinkedName(const fs::path& link) {
    std::error_code error;
    const fs::path target = fs::read_symlink(link, error);
    return error ? std::string() : target.filename().string();
}

// Device name -> its /dev/serial/by-path link. udev names each link after the bus path of the
// adapter's socket, and points it at the device (relatively, "../../ttyUSB0").
std::map<std::string, fs::path> ByPathLinks(const fs::path& dev) {
    std::map<std::string, fs::path> links;
    std::error_code error;
    const fs::path folder = dev / "serial" / "by-path";
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        std::error_code linkError;
        const fs::path target = fs::read_symlink(entry.path(), linkError);
        if (linkError) continue;
        const std::string device = target.filename().string();
        // Two links to one device (never seen, but harmless): keep the first by name.
        auto [at, added] = links.emplace(device, entry.path());
        if (!added && entry.path() < at->second) at->second = entry.path();
    }
    return links;
}

// Fills the USB fields from the nearest USB device above the tty's device in sysfs: the first
// folder going up that holds idVendor. The folder just below it is the interface, whose name is
// the adapter's bus path ("1-2.1:1.0").
void AddUsbDetails(const fs::path& device, const fs::path& sysRoot, PortInfo& info) {
    fs::path interfaceFolder;
    fs::path folder = device;
    for (int depth = 0; depth < 32 && folder.has_relative_path() && folder != sysRoot; ++depth) {
        std::error_code error;
        if (fs::exists(folder / "idVendor", error)) {
            info.vendorId = ReadAttribute(folder / "idVendor");
            info.productId = ReadAttribute(folder / "idProduct");
            info.serialNumber = ReadAttribute(folder / "serial");
            info.product = ReadAttribute(folder / "product");
            info.manufacturer = ReadAttribute(folder / "manufacturer");
            info.location = interfaceFolder.empty() ? folder.filename().string()
                                                    : interfaceFolder.filename().string();
            return;
        }
        if (folder.filename().string().find(':') != std::string::npos) interfaceFolder = folder;
        folder = folder.parent_path();
    }
}

// The built-in 8250 driver registers ttyS0 to ttyS31 on the platform bus whether or not a UART
// is there; real ones sit on pnp, pci or a USB bus.
bool IsPlaceholder(const std::string& name, const fs::path& device) {
    return name.rfind("ttyS", 0) == 0 && LinkedName(device / "subsystem") == "platform";
}

}  // namespace

std::vector<PortInfo> ListPorts(const PortListingRoots& roots) {
    std::vector<PortInfo> ports;
    std::error_code error;
    const fs::path sysRoot = fs::weakly_canonical(roots.sys, error);
    const auto byPath = ByPathLinks(roots.dev);
    for (const auto& entry : fs::directory_iterator(roots.sys / "class" / "tty", error)) {
        const std::string name = entry.path().filename().string();
        std::error_code deviceError;
        // Consoles, pseudo-terminals and virtual terminals have no device behind them.
        const fs::path device = fs::canonical(entry.path() / "device", deviceError);
        if (deviceError || IsPlaceholder(name, entry.path() / "device")) continue;
        PortInfo info;
        info.name = name;
        info.devicePath = (roots.dev / name).string();
        if (const auto link = byPath.find(name); link != byPath.end())
            info.stablePath = link->second.string();
        AddUsbDetails(device, sysRoot, info);
        ports.push_back(std::move(info));
    }
    std::sort(ports.begin(), ports.end(),
              [](const PortInfo& a, const PortInfo& b) { return NaturalLess(a.name, b.name); });
    return ports;
}

}  // namespace pellrun
