// A /sys and a /dev as Linux lays them out for serial ports (USB adapters with udev's by-path
// links, board UARTs, the 8250 driver's placeholders, virtual ttys), in a temporary folder, for
// the port listing's tests.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include "core/link/port_listing.h"
#include "tests/support/temp_folder.h"

namespace pellrun::testing {

namespace fs = std::filesystem;

// A /sys and a /dev as Linux lays them out for serial ports, in a temporary folder.
class FakeSystem {
  public:
    FakeSystem() {
        fs::create_directories(Sys() / "class" / "tty");
        fs::create_directories(Dev() / "serial" / "by-path");
        fs::create_directories(Sys() / "bus" / "usb-serial");
        fs::create_directories(Sys() / "bus" / "platform");
        fs::create_directories(Sys() / "bus" / "pnp");
    }
    PortListingRoots Roots() const { return {Sys(), Dev()}; }
    fs::path Sys() const { return folder_.Path() / "sys"; }
    fs::path Dev() const { return folder_.Path() / "dev"; }

    struct Usb {
        std::string vendor = "1a86";
        std::string product = "7523";
        std::string serial;  // none, as on cheap adapters
        std::string productText = "USB Serial";
    };

    // A USB serial adapter in socket `usbPath` ("1-2.1") of bus 1, behind a hub at 1-2, with
    // its by-path link as udev makes it.
    void AddUsbAdapter(const std::string& tty, const std::string& usbPath, const Usb& usb) {
        const fs::path hub = Sys() / "devices/pci0000:00/0000:00:14.0/usb1/1-2";
        Write(hub / "idVendor", "1d6b");  // the hub is a USB device too; the nearest one counts
        Write(hub / "idProduct", "0002");
        const fs::path device = hub / usbPath;
        Write(device / "idVendor", usb.vendor);
        Write(device / "idProduct", usb.product);
        Write(device / "product", usb.productText);
        if (!usb.serial.empty()) Write(device / "serial", usb.serial);
        const fs::path port = device / (usbPath + ":1.0") / tty;
        AddTty(tty, port, "usb-serial");
        const std::string socket = usbPath.substr(usbPath.find('-') + 1);
        fs::create_symlink("../../" + tty, Dev() / "serial/by-path" /
                                               ("pci-0000:00:14.0-usb-0:" + socket + ":1.0-port0"));
    }
    // A UART on the board (pnp) or one of the 8250 driver's placeholders (platform).
    void AddBoardTty(const std::string& tty, const std::string& bus) {
        AddTty(tty, Sys() / "devices" / bus / tty, bus);
    }
    // A tty with no device behind it (a console, a virtual terminal).
    void AddVirtualTty(const std::string& tty) {
        fs::create_directories(Sys() / "devices/virtual/tty" / tty);
        fs::create_directory_symlink(Sys() / "devices/virtual/tty" / tty,
                                     Sys() / "class/tty" / tty);
    }

  private:
    static void Write(const fs::path& file, const std::string& text) {
        fs::create_directories(file.parent_path());
        std::ofstream(file) << text << "\n";
    }
    // sysfs: class/tty/NAME -> .../DEVICE/tty/NAME, whose "device" link points back up to DEVICE.
    void AddTty(const std::string& tty, const fs::path& device, const std::string& bus) {
        const fs::path own = device / "tty" / tty;
        fs::create_directories(own);
        fs::create_directory_symlink("../../../" + tty, own / "device");
        fs::create_directory_symlink(Sys() / "bus" / bus, device / "subsystem");
        fs::create_directory_symlink(own, Sys() / "class/tty" / tty);
        Write(Dev() / tty, "");
    }

    TempFolder folder_;
};

}  // namespace pellrun::testing
