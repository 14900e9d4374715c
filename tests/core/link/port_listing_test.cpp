// The port listing over a fake sysfs and /dev: what identical adapters differ by, and which
// ttys are no ports at all.
#include "core/link/port_listing.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include "tests/support/fake_sysfs.h"
#include "tests/support/temp_folder.h"

namespace pellrun {
namespace {

namespace fs = std::filesystem;
using testing::FakeSystem;

// Both adapters are added with the same empty identity, so vendor, product and serial number
// cannot tell them apart. Only the socket can: "1-2.1" appears as "0:2.1:1.0" in the by-path link
// and as "1-2.1:1.0" in the location.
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
        // The label follows the by-path link, not the tty name: the kernel hands out ttyUSB
        // numbers as adapters appear, so a name may move to another adapter.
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

// ttyUSB10 is added before ttyUSB2, so neither the order of adding nor plain text order gives the
// expected list: as text, "ttyUSB10" comes first because '1' is less than '2'.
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

// Nothing here creates either folder, so missing roots must give an empty list instead of an
// exception.
TEST(PortListing, AMissingSysfsListsNothing) {
    testing::TempFolder empty;
    EXPECT_TRUE(ListPorts({empty.Path() / "sys", empty.Path() / "dev"}).empty());
}

// The port looked for is the second one, so a search that took the first entry would fail. The
// result points into the given list and is valid only as long as that list is.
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

// Runs of digits compare by value, so "x2y" comes before "x10a" although '1' is less than '2'.
// "COM01" and "COM1" have the same value but must still have a fixed order.
TEST(NaturalOrder, NumbersCompareAsNumbers) {
    const std::pair<const char*, const char*> ordered[] = {
        {"COM2", "COM10"}, {"ttyUSB2", "ttyUSB10"}, {"ttyACM0", "ttyUSB0"}, {"ttyS9", "ttyS10"},
        {"a", "a1"},       {"COM01", "COM1"},       {"x2y", "x10a"},        {"", "a"},
    };
    // Both directions are checked because sorting needs a strict order: if two names were each
    // less than the other, std::sort would have undefined behaviour. Equal names must give false
    // for the same reason.
    for (const auto& [before, after] : ordered) {
        EXPECT_TRUE(NaturalLess(before, after)) << before << " < " << after;
        EXPECT_FALSE(NaturalLess(after, before)) << after << " !< " << before;
    }
    EXPECT_FALSE(NaturalLess("COM3", "COM3"));
}

}  // namespace
}  // namespace pellrun
