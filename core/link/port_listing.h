// The serial ports this computer has, told apart by where their adapters are plugged in.
//
// Identical USB adapters look the same by name and id, and cheap ones have no serial number; the
// USB path (which socket of which hub) is what stays put. On Linux the stable path is udev's
// /dev/serial/by-path link; on Windows the COM name, which Windows keeps for an adapter in a
// given socket, with the socket's location beside it.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace pellrun {

struct PortInfo {
    std::string name;        // what --port takes: "ttyUSB0", "COM3"
    std::string devicePath;  // "/dev/ttyUSB0", "\\.\COM3"
    std::string stablePath;  // "/dev/serial/by-path/...-usb-0:2.1:1.0-port0", "COM3"; may be empty
    std::string location;  // the USB socket: "1-2.1:1.0" (Linux), "Port_#0002.Hub_#0001" (Windows)
    std::string vendorId;  // USB vendor and product as four hex digits ("0403", "6001")
    std::string productId;
    std::string serialNumber;
    std::string product;  // the adapter's own product text ("FT232R USB UART")
    std::string manufacturer;

    // What a label is kept under: the stable path, or the device path when there is none.
    const std::string& LabelKey() const { return stablePath.empty() ? devicePath : stablePath; }
};

// Where the system's device information lives on Linux; tests point both at a fixture folder.
// Not used on Windows, which asks SetupAPI.
struct PortListingRoots {
    std::filesystem::path sys = "/sys";
    std::filesystem::path dev = "/dev";
};

// Every serial port the system reports, in natural name order (ttyUSB2 before ttyUSB10); free
// or not. Fields the system does not know stay empty.
std::vector<PortInfo> ListPorts(const PortListingRoots& roots = {});

// "ttyUSB2" before "ttyUSB10", "COM2" before "COM10": digit runs compare as numbers.
bool NaturalLess(const std::string& a, const std::string& b);

// The port among `ports` that `text` names by its name, device path or stable path; null when
// none does.
const PortInfo* FindPort(const std::vector<PortInfo>& ports, const std::string& text);

}  // namespace pellrun
