/*
 * Tests that the user's last choices survive a save and a load in the settings file they share
 * with the run counter. Saves must keep blanks and non-ASCII text and leave the counter alone, an
 * update must change just one choice, and files edited by hand must still be read. Each test works
 * in its own folder, which does not exist when the test starts.
 */
#include "core/settings/remembered_choices.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

#include "core/settings/counter.h"

namespace pellrun {
namespace {

namespace fs = std::filesystem;

class RememberedChoicesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id and the test name keep tests that run at the same time out of each
        // other's files.
        directory_ = fs::temp_directory_path() /
                     ("pellrun-remembered-" + std::to_string(::getpid()) + "-" +
                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A run that was killed may have left a folder under the same process id, so it is cleared
        // before the test and not only after it.
        fs::remove_all(directory_);
        // Neither folder is created here, so the first save of a test has to create both levels.
        path_ = (directory_ / "nested" / "settings.ini").string();
    }
    void TearDown() override { fs::remove_all(directory_); }

    std::string ReadFile() const {
        std::ifstream file(path_, std::ios::binary);
        std::stringstream content;
        content << file.rdbuf();
        return content.str();
    }

    fs::path directory_;
    std::string path_;
};

TEST_F(RememberedChoicesTest, MissingFileGivesDefaults) {
    const RememberedChoices choices = LoadRememberedChoices(path_);
    EXPECT_EQ(choices.port, "");
    EXPECT_FALSE(choices.lowSpeed);
    EXPECT_FALSE(choices.noHandshake);
    EXPECT_EQ(choices.folder, "");
    EXPECT_EQ(choices.verification, "");
}

TEST_F(RememberedChoicesTest, RoundTripKeepsBlanksAndChineseAndLeavesTheCounterAlone) {
    ASSERT_TRUE(SaveCounter(path_, 41));
    RememberedChoices saved;
    saved.port = "/tmp/zelmo link";
    saved.lowSpeed = true;
    saved.noHandshake = true;
    saved.folder = " /home/操作员/录音 ";
    saved.verification = "full";
    saved.traceFile = "/tmp/trace.txt";
    ASSERT_TRUE(SaveRememberedChoices(path_, saved));
    // The counter is saved before and after the choices, so each writer is shown to keep what the
    // other wrote.
    ASSERT_TRUE(SaveCounter(path_, 42));

    const RememberedChoices loaded = LoadRememberedChoices(path_);
    EXPECT_EQ(loaded.port, saved.port);
    EXPECT_TRUE(loaded.lowSpeed);
    EXPECT_TRUE(loaded.noHandshake);
    EXPECT_EQ(loaded.folder, saved.folder);
    EXPECT_EQ(loaded.verification, "full");
    EXPECT_EQ(loaded.traceFile, saved.traceFile);
    EXPECT_EQ(LoadCounter(path_), 42);
    // Text values are written in quotes, which is what keeps the blanks at both ends of the
    // folder; a bare value would lose them when read.
    EXPECT_EQ(ReadFile(),
              "[DATA]\nRunTime=42\n[Pellrun]\nPort=\"/tmp/zelmo link\"\nLowSpeed=1\n"
              "NoHandshake=1\nFolder=\" /home/操作员/录音 \"\nVerification=\"full\"\n"
              "TraceFile=\"/tmp/trace.txt\"\n");
}

TEST_F(RememberedChoicesTest, UpdateChangesOnlyTheGivenChoice) {
    RememberedChoices saved;
    saved.port = "ttyUSB0";
    saved.folder = "/data";
    ASSERT_TRUE(SaveRememberedChoices(path_, saved));
    // The function is handed the choices as they are in the file, and what it leaves in them is
    // saved. Port and folder therefore stay without being named here.
    ASSERT_TRUE(
        UpdateRememberedChoices(path_, [](RememberedChoices& c) { c.verification = "off"; }));
    const RememberedChoices loaded = LoadRememberedChoices(path_);
    EXPECT_EQ(loaded.port, "ttyUSB0");
    EXPECT_EQ(loaded.folder, "/data");
    EXPECT_EQ(loaded.verification, "off");
}

TEST_F(RememberedChoicesTest, HandEditedValuesAreReadAsWindowsWouldRead) {
    // This test writes the file itself, so it must first create the folder that a save would have
    // created.
    fs::create_directories(fs::path(path_).parent_path());
    std::ofstream(path_, std::ios::binary) << "[data]\r\nRunTime=3\r\n[PELLRUN]\r\n  port =  COM3  "
                                              "\r\nlowspeed=yes\r\nNoHandshake=1\r\n";
    const RememberedChoices loaded = LoadRememberedChoices(path_);
    // The blanks around the unquoted value and around its name are dropped, and "port" in
    // "[PELLRUN]" matches in spite of its case.
    EXPECT_EQ(loaded.port, "COM3");
    EXPECT_FALSE(loaded.lowSpeed);  // only "1" ticks the box
    EXPECT_TRUE(loaded.noHandshake);
    EXPECT_EQ(LoadCounter(path_), 3);
}

}  // namespace
}  // namespace pellrun
