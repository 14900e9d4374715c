/*
 * Saves a list of port names twice into a settings file that already holds other entries, and
 * checks that the list is replaced as a whole while the counter and the remembered port stay.
 */
#include "core/settings/factory_ports.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "core/settings/remembered_choices.h"

namespace pellrun {
namespace {

using ::testing::ElementsAre;

TEST(FactoryPorts, ListIsReplacedAndOtherEntriesStay) {
    const auto folder = std::filesystem::temp_directory_path() /
                        ("pellrun-factory-ports-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string path = (folder / "settings.ini").string();
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // first load.
    std::ofstream(path) << "[DATA]\nRunTime=7\n[Pellrun]\nPort=COM3\n";

    EXPECT_TRUE(LoadFactoryPorts(path).empty());
    ASSERT_TRUE(SaveFactoryPorts(path, {"ttyUSB0", "/tmp/zelmo 2", "COM10"}));
    EXPECT_THAT(LoadFactoryPorts(path), ElementsAre("ttyUSB0", "/tmp/zelmo 2", "COM10"));
    // One name after three: a save that only overwrote the first entry would leave two old names
    // behind.
    ASSERT_TRUE(SaveFactoryPorts(path, {"COM4"}));
    EXPECT_THAT(LoadFactoryPorts(path), ElementsAre("COM4"));

    EXPECT_EQ(LoadRememberedChoices(path).port, "COM3");
    std::ifstream in(path);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(text.find("RunTime=7"), std::string::npos) << text;
    in.close();  // Windows cannot remove a file that is still open
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace pellrun
