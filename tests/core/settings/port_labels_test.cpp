// The port labels in settings.ini: set, renamed, removed, refused, and what a port argument
// resolves to.
#include "core/settings/port_labels.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/link/serial_port.h"
#include "core/settings/counter.h"
#include "core/settings/remembered_choices.h"
#include "tests/support/fake_sysfs.h"
#include "tests/support/temp_folder.h"

namespace pellrun {
namespace {

// The two paths differ only in the USB port, 2.1 and 2.2, as for two equal adapters in
// neighbouring sockets.
constexpr const char* kSocket1 = "/dev/serial/by-path/pci-0000:00:14.0-usb-0:2.1:1.0-port0";
constexpr const char* kSocket2 = "/dev/serial/by-path/pci-0000:00:14.0-usb-0:2.2:1.0-port0";

using Pairs = std::vector<std::pair<std::string, std::string>>;

struct PortLabelsTest : ::testing::Test {
    testing::TempFolder folder;
    // Initialized after folder, whose path it uses, so the two must stay in this order. The file
    // itself does not exist until a test writes it.
    std::string settings = (folder.Path() / "settings.ini").string();

    // Reads the labels back from disk as plain pairs in the order they are loaded, so each
    // comparison checks paths, names and order together.
    Pairs Kept() const {
        Pairs kept;
        for (const PortLabel& label : LoadPortLabels(settings))
            kept.emplace_back(label.path, label.name);
        return kept;
    }
};

TEST_F(PortLabelsTest, SetRenameAndRemoveLeaveOtherSettingsAlone) {
    std::ofstream(settings) << "[DATA]\nRunTime=7\n[Pellrun]\nPort=COM3\n";

    ASSERT_TRUE(SetPortLabel(settings, kSocket1, "工位3"));
    ASSERT_TRUE(SetPortLabel(settings, kSocket2, "  bench 4  "));  // blanks around are dropped
    EXPECT_EQ(Kept(), (Pairs{{kSocket1, "工位3"}, {kSocket2, "bench 4"}}));

    // The renamed entry keeps its place: socket 1 is still listed before socket 2.
    ASSERT_TRUE(SetPortLabel(settings, kSocket1, "工位1"));  // the path's name is replaced
    EXPECT_EQ(Kept(), (Pairs{{kSocket1, "工位1"}, {kSocket2, "bench 4"}}));

    ASSERT_TRUE(RemovePortLabel(settings, kSocket1));  // by path
    EXPECT_EQ(Kept(), (Pairs{{kSocket2, "bench 4"}}));
    ASSERT_TRUE(RemovePortLabel(settings, "bench 4"));  // by name
    EXPECT_TRUE(Kept().empty());
    // The label went with the call above, so a second removal is an error and not a silent
    // success.
    EXPECT_EQ(RemovePortLabel(settings, "bench 4").error, PortLabelError::NoSuchLabel);

    // All the label changes went through the same file, so the counter and the remembered port
    // show whether other sections survived them.
    EXPECT_EQ(LoadCounter(settings), 7);
    EXPECT_EQ(LoadRememberedChoices(settings).port, "COM3");
}

TEST_F(PortLabelsTest, RefusesNamesThatCouldBeMistakenOrDoNotSurvive) {
    // Blanks are dropped before the test for an empty name, so "   " counts as empty. Port names
    // are refused in either case, as "com12" shows, and so are slashes, backslashes, quotes, "="
    // and control characters such as a tab or a line break.
    const struct {
        const char* name;
        PortLabelError error;
    } cases[] = {
        {"", PortLabelError::EmptyName},          {"   ", PortLabelError::EmptyName},
        {"COM3", PortLabelError::BadName},        {"com12", PortLabelError::BadName},
        {"ttyUSB0", PortLabelError::BadName},     {"/tmp/zelmo", PortLabelError::BadName},
        {"a\\b", PortLabelError::BadName},        {"say \"hi\"", PortLabelError::BadName},
        {"line\nbreak", PortLabelError::BadName}, {"tab\there", PortLabelError::BadName},
        {"a=b", PortLabelError::BadName},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SetPortLabel(settings, kSocket1, c.name).error, c.error);
    }
    // Each refusal must also leave the file without a label, not just return an error.
    EXPECT_TRUE(Kept().empty());
    // Names that merely begin like a port are fine.
    EXPECT_TRUE(SetPortLabel(settings, kSocket1, "COM-bench"));
}

TEST_F(PortLabelsTest, ANameBelongsToOnePath) {
    ASSERT_TRUE(SetPortLabel(settings, kSocket1, "工位3"));
    const PortLabelResult taken = SetPortLabel(settings, kSocket2, "工位3");
    EXPECT_EQ(taken.error, PortLabelError::NameTaken);
    // When a name is taken, detail carries the path that holds it, so the caller can say where.
    EXPECT_EQ(taken.detail, kSocket1);
    EXPECT_TRUE(SetPortLabel(settings, kSocket1, "工位3"));  // its own name again is fine
    // The refused call left socket 2 without a label, and setting the same name again did not add
    // a second entry.
    EXPECT_EQ(Kept(), (Pairs{{kSocket1, "工位3"}}));
}

TEST_F(PortLabelsTest, AFileThatCannotBeWrittenSaysWhy) {
    const std::string inFolder = (folder.Path() / "settings.ini").string();
    // The labels can neither be read from nor written to a folder, so the call gets past the name
    // checks and fails at the write.
    std::filesystem::create_directory(inFolder);  // a folder where the file should be
    const PortLabelResult result = SetPortLabel(inFolder, kSocket1, "工位3");
    EXPECT_EQ(result.error, PortLabelError::NotWritten);
    EXPECT_FALSE(result.detail.empty());
}

TEST(PortLabelResolution, ALabelNamesItsPathAnythingElseStaysAsItIs) {
    const std::vector<PortLabel> labels = {{kSocket1, "工位3"}, {"/tmp/zelmo", "bench"}};
    EXPECT_EQ(ResolvePortName(labels, "工位3"), kSocket1);
    // The path of a label need not be a serial device; any path that was given a name is returned
    // as it was stored.
    EXPECT_EQ(ResolvePortName(labels, "bench"), "/tmp/zelmo");
    EXPECT_EQ(ResolvePortName(labels, "ttyUSB0"), "ttyUSB0");
    EXPECT_EQ(ResolvePortName(labels, "工位"), "工位");  // no prefix matching
    EXPECT_EQ(LabelOf(labels, "/tmp/zelmo"), "bench");
    // A path without a label gives an empty string, so callers can test for empty.
    EXPECT_EQ(LabelOf(labels, "/tmp/other"), "");
}

// Two identical adapters: a label is kept under the stable path of the socket, whichever way
// the port is named.
TEST(PortLabelKeys, APortNamedAnyWayHasItsSocketsLabel) {
#ifdef _WIN32
    GTEST_SKIP() << "ports are listed from sysfs on Linux only";
#endif
    testing::FakeSystem system;
    system.AddUsbAdapter("ttyUSB0", "1-2.1", {});
    system.AddUsbAdapter("ttyUSB1", "1-2.2", {});
    const std::vector<PortInfo> ports = ListPorts(system.Roots());
    // The lines below index both ports, so the test must stop here if the list is shorter.
    ASSERT_EQ(ports.size(), 2u);
    const std::string socket1 = ports[0].stablePath;
    // The stable path is the expected key of three cases and the key of a label; if it were empty,
    // they could agree without showing anything.
    ASSERT_FALSE(socket1.empty());

    const struct {
        std::string port;
        std::string key;
    } cases[] = {
        {"ttyUSB0", socket1},
        {ports[0].devicePath, socket1},
        {socket1, socket1},
        {"ttyUSB1", ports[1].stablePath},
        {"/tmp/zelmo", "/tmp/zelmo"},  // not listed: the path itself
        {"ttyUSB7", PortPath("ttyUSB7")},
    };
    // Only the first socket has a label. The second adapter is there to show that the label does
    // not spread to an identical one.
    const std::vector<PortLabel> labels = {{socket1, "工位3"}, {"/tmp/zelmo", "bench"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.port);
        EXPECT_EQ(LabelKeyOf(ports, c.port), c.key);
        // The call goes from the port to its key and from the key to its label, so it must agree
        // with looking up the expected key directly.
        EXPECT_EQ(PortLabelOf(labels, ports, c.port), LabelOf(labels, c.key));
    }
    // The loop compares two lookups with each other; these fixed values make sure that they are
    // not both wrong in the same way.
    EXPECT_EQ(PortLabelOf(labels, ports, "ttyUSB0"), "工位3");
    EXPECT_EQ(PortLabelOf(labels, ports, "ttyUSB1"), "");
}

}  // namespace
}  // namespace pellrun
