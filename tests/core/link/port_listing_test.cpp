// The port listing over a fake sysfs and /dev: what identical adapters differ by, and which
// ttys are no ports at all.
#include "core/link/port_listing.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include "tests/support/temp_folder.h"

namespace pellrun {
namespace {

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

    testing::TempFolder folder_;
};

TEST(PortListing, IdenticalAdaptersDifferOnlyByTheirSocket) {
    FakeSystem system;
    system.AddUsbAdapter("ttyUSB0", "1-2.1", {});
    system.AddUsbAdapter("ttyUSB1", "1-2.2", {});

    const auto ports = ListPorts(system.Roots());

    ASSERT_EQ(ports.size(), 2u);
    const fs::path byPath = system.Dev() / "serial/by-path";
    const std::string expectedPaths[] = {
        (byPath / "pci-0000:00:14.0-usb-0:2.1:1.0-port0").string(),
        (byPath / "pci-0000:00:14.0-usb-0:2.2:1.0-port0").string()};
    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(ports[i].name);
        EXPECT_EQ(ports[i].name, "ttyUSB" + std::to_string(i));
        EXPECT_EQ(ports[i].devicePath, (system.Dev() / ports[i].name).string());
        EXPECT_EQ(ports[i].stablePath, expectedPaths[i]);
        EXPECT_EQ(ports[i].LabelKey(), expectedPaths[i]);
        EXPECT_EQ(ports[i].location, "1-2." + std::to_string(i + 1) + ":1.0");
        EXPECT_EQ(ports[i].vendorId, "1a86");  // the adapter's, not its hub's
        EXPECT_EQ(ports[i].productId, "7523");
        EXPECT_EQ(ports[i].product, "USB Serial");
        EXPECT_EQ(ports[i].serialNumber, "");
    }
}

TEST(PortListing, AnAdapterWithASerialNumberShowsIt) {
    FakeSystem system;
    system.AddUsbAdapter("ttyUSB0", "1-2.4", {"0403", "6001", "A50285BI", "FT232R USB UART"});
    const auto ports = ListPorts(system.Roots());
    ASSERT_EQ(ports.size(), 1u);
    EXPECT_EQ(ports[0].vendorId, "0403");
    EXPECT_EQ(ports[0].productId, "6001");
    EXPECT_EQ(ports[0].serialNumber, "A50285BI");
    EXPECT_EQ(ports[0].product, "FT232R USB UART");
}

TEST(PortListing, ListsRealPortsOnlyInNaturalOrder) {
    FakeSystem system;
    system.AddVirtualTty("tty0");
    system.AddVirtualTty("console");
    system.AddBoardTty("ttyS0", "pnp");       // a UART on the board
    system.AddBoardTty("ttyS3", "platform");  // a placeholder of the 8250 driver
    system.AddUsbAdapter("ttyUSB10", "1-2.3", {});
    system.AddUsbAdapter("ttyUSB2", "1-2.1", {});

    const auto ports = ListPorts(system.Roots());

    std::vector<std::string> names;
    for (const PortInfo& port : ports)
        names.push_back(port.name);
    EXPECT_THAT(names, ::testing::ElementsAre("ttyS0", "ttyUSB2", "ttyUSB10"));
    // A board UART has no USB fields and no by-path link: its label goes by its device path.
    EXPECT_EQ(ports[0].stablePath, "");
    EXPECT_EQ(ports[0].LabelKey(), ports[0].devicePath);
    EXPECT_EQ(ports[0].vendorId, "");
}

TEST(PortListing, AMissingSysfsListsNothing) {
    testing::TempFolder empty;
    EXPECT_TRUE(ListPorts({empty.Path() / "sys", empty.Path() / "dev"}).empty());
}

TEST(PortListing, FindsAPortByNameDevicePathOrStablePath) {
    FakeSystem system;
    system.AddUsbAdapter("ttyUSB0", "1-2.1", {});
    system.AddUsbAdapter("ttyUSB1", "1-2.2", {});
    const auto ports = ListPorts(system.Roots());
    ASSERT_EQ(ports.size(), 2u);
    for (const std::string& text : {ports[1].name, ports[1].devicePath, ports[1].stablePath})
        EXPECT_EQ(FindPort(ports, text), &ports[1]) << text;
    EXPECT_EQ(FindPort(ports, "ttyUSB7"), nullptr);
    EXPECT_EQ(FindPort(ports, ""), nullptr);
}

TEST(NaturalOrder, NumbersCompareAsNumbers) {
    const std::pair<const char*, const char*> ordered[] = {
        {"COM2", "COM10"}, {"ttyUSB2", "ttyUSB10"}, {"ttyACM0", "ttyUSB0"}, {"ttyS9", "ttyS10"},
        {"a", "a1"},       {"COM01", "COM1"},       {"x2y", "x10a"},        {"", "a"},
    };
    for (const auto& [before, after] : ordered) {
        EXPECT_TRUE(NaturalLess(before, after)) << before << " < " << after;
        EXPECT_FALSE(NaturalLess(after, before)) << after << " !< " << before;
    }
    EXPECT_FALSE(NaturalLess("COM3", "COM3"));
}

}  // namespace
}  // namespace pellrun
