/*
 * Tests the settings file from the bytes on disk up to the numbers and strings read from it. Most
 * tests write an exact file, go through the counter functions or CIniFile, and then compare the
 * value or the whole file, so that lost lines, changed line ends and leftover files show up.
 * Others cover files that must be refused, the number conversions, and the choice of the folder
 * that holds settings.ini. Tests on the fixture each get their own temporary folder and start
 * without a settings file.
 */
#include "core/settings/ini_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "core/settings/counter.h"
#include "core/settings/private_profile.h"
#include "tests/support/environment.h"
#include "tests/support/temp_folder.h"

namespace pellrun {
namespace {

namespace fs = std::filesystem;

class SettingsFileTest : public ::testing::Test {
  protected:
    void SetUp() override { path_ = (directory_ / "settings.ini").string(); }

    void WriteFile(const std::string& content) const {
        // Binary mode keeps "\r\n" and "\n" as the test wrote them on every platform; ReadFile
        // opens the file the same way, so comparisons are byte for byte.
        std::ofstream(path_, std::ios::binary) << content;
    }
    std::string ReadFile() const {
        std::ifstream file(path_, std::ios::binary);
        std::stringstream content;
        content << file.rdbuf();
        return content.str();
    }

    testing::TempFolder temp_;
    // Members are initialized in the order they are declared, so temp_ must stay above this line,
    // which reads its path.
    const fs::path directory_ = temp_.Path();
    std::string path_;
};

TEST_F(SettingsFileTest, MissingFileGivesZeroAndFirstSaveCreatesIt) {
    EXPECT_EQ(LoadCounter(path_), 0);
    EXPECT_FALSE(fs::exists(path_));
    // Zero is also what a missing file reads as, yet the save must still create the file.
    ASSERT_TRUE(SaveCounter(path_, 0));
#ifdef _WIN32
    EXPECT_EQ(ReadFile(), "[DATA]\r\nRunTime=0\r\n");  // a new file takes the platform's line end
#else
    EXPECT_EQ(ReadFile(), "[DATA]\nRunTime=0\n");
#endif
}

TEST_F(SettingsFileTest, CounterValuesAsTheyAreRead) {
    struct Case {
        const char* value;
        std::int32_t counter;
    };
    // Values beyond 32 bits stop at 4294967295 instead of wrapping: 99999999999 reads as -1, where
    // wrapping would give 1215752191. The 32 bits are then taken as signed, so 2147483648 becomes
    // the smallest int. Digits count up to the first other character, and text without leading
    // digits gives 0.
    const Case cases[] = {
        {"7", 7},
        {"-3", -3},
        {"4294967295", -1},
        {"99999999999", -1},
        {"2147483648", -2147483647 - 1},
        {"12abc", 12},
        {"abc", 0},
        {"", 0},
        {"  42  ", 42},
        {"\"15\"", 15},
        {"'16'", 16},
        {"+5", 5},
    };
    for (const Case& c : cases) {
        WriteFile(std::string("[DATA]\nRunTime=") + c.value + "\n");
        EXPECT_EQ(LoadCounter(path_), c.counter) << "value \"" << c.value << "\"";
    }
}

TEST_F(SettingsFileTest, NamesMatchWithoutRegardToCase) {
    WriteFile("[data]\r\n  runtime = 31\r\n");
    EXPECT_EQ(LoadCounter(path_), 31);
}

TEST_F(SettingsFileTest, EntryInAnotherSectionIsNotTheCounter) {
    WriteFile("[OTHER]\nRunTime=5\n[DATA]\nSomething=1\n");
    EXPECT_EQ(LoadCounter(path_), 0);
}

TEST_F(SettingsFileTest, SaveKeepsEveryOtherLineAndSection) {
    // The entry is found as "runtime" in "[Data]", but its line is rewritten with the name the
    // saver uses, "RunTime". The section line keeps its own spelling.
    WriteFile(
        "; written by hand\n[FIRST]\nA=1\n\n[Data]\nBefore=x\nruntime=3\nAfter=y\n\n[LAST]\nB = "
        "\"two\"\n");
    ASSERT_TRUE(SaveCounter(path_, 45));
    EXPECT_EQ(ReadFile(),
              "; written by hand\n[FIRST]\nA=1\n\n[Data]\nBefore=x\nRunTime=45\nAfter=y\n\n[LAST]"
              "\nB = \"two\"\n");
    EXPECT_EQ(LoadCounter(path_), 45);
}

TEST_F(SettingsFileTest, SaveAddsTheEntryToItsSectionAndKeepsLineEnds) {
    // The new entry goes after the last entry of its section and before the blank line that
    // separates it from the next one, and takes the "\r\n" of the file.
    WriteFile("[DATA]\r\nOther=1\r\n\r\n[MORE]\r\nX=2\r\n");
    ASSERT_TRUE(SaveCounter(path_, 9));
    EXPECT_EQ(ReadFile(), "[DATA]\r\nOther=1\r\nRunTime=9\r\n\r\n[MORE]\r\nX=2\r\n");
}

TEST_F(SettingsFileTest, SaveAddsTheSectionAtTheEnd) {
    // The last line has no line end, so the save must add one first; otherwise the new section
    // header would be glued to "X=2".
    WriteFile("[MORE]\nX=2");
    ASSERT_TRUE(SaveCounter(path_, -3));
    EXPECT_EQ(ReadFile(), "[MORE]\nX=2\n[DATA]\nRunTime=-3\n");
    EXPECT_EQ(LoadCounter(path_), -3);
}

TEST_F(SettingsFileTest, SaveLeavesNoTemporaryFileBehind) {
    ASSERT_TRUE(SaveCounter(path_, 1));
    // The second save replaces an existing file, while the first one creates it; neither may leave
    // a second name in the folder.
    ASSERT_TRUE(SaveCounter(path_, 2));
    int files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(directory_)) {
        ++files;
    }
    EXPECT_EQ(files, 1);
}

TEST_F(SettingsFileTest, FailedWriteLeavesTheFileAsItWas) {
    WriteFile("[DATA]\nRunTime=8\n");
    const std::string unreachable = (directory_ / "missing" / "settings.ini").string();
    // WriteProfileString does not create a missing parent folder, unlike SaveCounter in the test
    // for the settings folder below.
    EXPECT_FALSE(WriteProfileString(unreachable, "DATA", "RunTime", "1"));
    // The new text is first written to the target's name plus ".tmp"; a folder of that name makes
    // this step fail.
    fs::create_directory(directory_ / "blocked.ini.tmp");  // the temporary name is taken
    EXPECT_FALSE(WriteProfileString((directory_ / "blocked.ini").string(), "DATA", "RunTime", "1"));
    EXPECT_EQ(LoadCounter(path_), 8);
}

// A FIFO would block the window's start in open(); a folder would swallow the counter; a huge file
// would be read whole. Each is treated as missing and never replaced.
TEST_F(SettingsFileTest, WhatIsNotASmallRegularFileIsTreatedAsMissing) {
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;
        const char* reason;
    };
    // The entry stands before the filler, so a reader that took only the first part of the file
    // would return 5 instead of 0. The filler alone is 1 MiB, and the other text pushes the file
    // over the limit.
    const std::string huge = "[DATA]\nRunTime=5\n;" + std::string(1 << 20, 'x') + "\n";
    const Case cases[] = {
        {"fifo.ini", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
         "not a regular file"},
        {"folder.ini", [](const fs::path& p) { fs::create_directory(p); }, "not a regular file"},
        {"huge.ini", [&](const fs::path& p) { std::ofstream(p, std::ios::binary) << huge; },
         "larger than 1 MiB"},
    };
    for (const Case& c : cases) {
        const fs::path path = directory_ / c.name;
        c.make(path);
        // The type is noted before any load or save, so the last check of the loop can tell
        // whether the save put a regular file in place of the FIFO or the folder.
        const auto before = fs::status(path).type();
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(LoadCounter(path.string()), 0) << c.name;
        // The second load must give 0 again but stay silent; the captured text covers both loads.
        EXPECT_EQ(LoadCounter(path.string()), 0) << c.name;
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find(c.reason), std::string::npos) << said;
        // The first and the last place of the reason are the same only when it occurs once. The
        // check above rules out that both are npos.
        EXPECT_EQ(said.find(c.reason), said.rfind(c.reason)) << "said once: " << said;
        const ProfileWriteResult saved = SaveCounter(path.string(), 3);
        EXPECT_FALSE(saved) << c.name;
        EXPECT_NE(saved.reason.find(c.reason), std::string::npos) << saved.reason;
        EXPECT_EQ(fs::status(path).type(), before) << c.name << " is left as it was";
    }
    // The huge file is a regular file before and after, so its type alone would not show a
    // rewrite; its size does.
    EXPECT_EQ(fs::file_size(directory_ / "huge.ini"), huge.size());
}

TEST_F(SettingsFileTest, ReadOnlyFileIsNotReplaced) {
    WriteFile("[DATA]\nRunTime=8\n");
    // On POSIX, a rename can replace a read-only file when the folder is writable, so the save has
    // to look at the file's own permissions to refuse.
    fs::permissions(path_, fs::perms::owner_read);
    const ProfileWriteResult saved = SaveCounter(path_, 9);
    // Write permission comes back before the checks, because Windows does not delete a read-only
    // file when the folder is cleaned up.
    fs::permissions(path_, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_FALSE(saved);
    EXPECT_NE(saved.reason.find("read-only"), std::string::npos) << saved.reason;
    EXPECT_EQ(ReadFile(), "[DATA]\nRunTime=8\n");
}

TEST_F(SettingsFileTest, SymbolicLinkIsWrittenThroughToItsTarget) {
    const fs::path target = directory_ / "real" / "settings.ini";
    fs::create_directories(target.parent_path());
    std::ofstream(target, std::ios::binary) << "[DATA]\nRunTime=4\n";
    // The link holds a relative path, which counts from the folder of the link and not from the
    // working directory.
    fs::create_symlink(fs::path("real") / "settings.ini", path_);
    EXPECT_EQ(LoadCounter(path_), 4);
    ASSERT_TRUE(SaveCounter(path_, 5));
    // Renaming a new file onto the link's own name would turn it into a regular file and leave the
    // target at 4.
    EXPECT_TRUE(fs::is_symlink(path_));
    EXPECT_EQ(LoadCounter(target.string()), 5);
}

TEST_F(SettingsFileTest, ByteOrderMarkDoesNotHideTheFirstSection) {
    // The three bytes of the UTF-8 mark stand before "[", so the first line is a section header
    // only once they are skipped. The save must put them back.
    WriteFile("\xEF\xBB\xBF[DATA]\nRunTime=6\n");
    EXPECT_EQ(LoadCounter(path_), 6);
    ASSERT_TRUE(SaveCounter(path_, 7));
    EXPECT_EQ(ReadFile(), "\xEF\xBB\xBF[DATA]\nRunTime=7\n");
}

TEST_F(SettingsFileTest, SaveCreatesTheSettingsFolder) {
    const std::string nested = (directory_ / "config" / "pellrun" / "settings.ini").string();
    ASSERT_TRUE(SaveCounter(nested, 12));
    EXPECT_EQ(LoadCounter(nested), 12);
}

TEST_F(SettingsFileTest, IniFileWithoutSectionOrKeyTouchesNothing) {
    CIniFile ini(path_.c_str());
    EXPECT_FALSE(ini.WriteString(nullptr, "RunTime", "1"));
    EXPECT_FALSE(ini.WriteString("DATA", nullptr, "1"));
    EXPECT_FALSE(fs::exists(path_));
    EXPECT_EQ(ini.GetStringAlloc(nullptr, "RunTime", "fallback"), "fallback");
    EXPECT_EQ(ini.GetStringAlloc("DATA", "RunTime", nullptr), "");
    // A null value writes an empty entry. The entry then exists, so the read below gives "" and
    // not the fallback.
    ASSERT_TRUE(ini.WriteString("DATA", "Name", nullptr));
    EXPECT_EQ(ini.GetStringAlloc("DATA", "Name", "fallback"), "");
}

TEST_F(SettingsFileTest, IniFileRadixRoundTrips) {
    CIniFile ini(path_.c_str());
    // 7 is not a supported radix, so writing and reading both fall back to decimal. The default of
    // -9 would show an entry that was not found.
    for (const int radix : {2, 8, 10, 16, 7}) {
        ASSERT_TRUE(ini.WriteInt("DATA", "Value", 255, radix));
        EXPECT_EQ(ini.GetInt("DATA", "Value", -9, radix), 255) << "radix " << radix;
    }
    EXPECT_EQ(ini.GetStringAlloc("DATA", "Value", nullptr), "255");  // radix 7 writes decimal
}

TEST_F(SettingsFileTest, GetStringAlwaysTerminatesAndKeepsCharactersWhole) {
    WriteFile("[DATA]\nText=ab\xE8\xAE\xA1\xE6\x95\xB0\n");  // "ab计数"
    CIniFile ini(path_.c_str());
    char out[8];
    // The size counts the terminating zero, so 4 leaves room for 3 bytes. "ab" takes 2 and the
    // next character needs 3, so it is dropped whole; with size 6, 2 + 3 bytes fit exactly.
    EXPECT_EQ(ini.GetString("DATA", "Text", out, 4, nullptr), 2U);
    EXPECT_STREQ(out, "ab");
    EXPECT_EQ(ini.GetString("DATA", "Text", out, 6, nullptr), 5U);
    EXPECT_STREQ(out, "ab\xE8\xAE\xA1");
    // Without a buffer the call returns the length of the full value: 2 + 3 + 3 = 8 bytes.
    EXPECT_EQ(ini.GetString("DATA", "Text", nullptr, 0, nullptr), 8U);
    EXPECT_EQ(ini.GetString("DATA", "Missing", out, 8, "dflt"), 4U);
    EXPECT_STREQ(out, "dflt");
}

TEST(IniFilePath, SetPathWithNullEmptiesThePath) {
    CIniFile ini("a.ini");
    ini.SetPath("b.ini");
    EXPECT_EQ(ini.Path(), "b.ini");
    ini.SetPath(nullptr);
    EXPECT_EQ(ini.Path(), "");
}

TEST(NumberText, ConversionsByRadix) {
    EXPECT_EQ(NormalizeRadix(2), 2);
    EXPECT_EQ(NormalizeRadix(8), 8);
    EXPECT_EQ(NormalizeRadix(16), 16);
    EXPECT_EQ(NormalizeRadix(10), 10);
    EXPECT_EQ(NormalizeRadix(0), 10);
    EXPECT_EQ(NormalizeRadix(36), 10);

    struct Case {
        std::int32_t value;
        int radix;
        const char* text;
    };
    // Radix 2, 8 and 16 show the 32 bits as unsigned, so -1 is FFFFFFFF. Decimal keeps the sign,
    // and so does an unsupported radix such as 3, which is written as decimal.
    const Case cases[] = {
        {255, 16, "FF"}, {255, 8, "377"},      {5, 2, "101"},
        {0, 2, "0"},     {-1, 16, "FFFFFFFF"}, {-1, 2, "11111111111111111111111111111111"},
        {-3, 10, "-3"},  {-3, 3, "-3"},        {0, 10, "0"},
    };
    for (const Case& c : cases) {
        char buffer[65] = {};
        IntToText(c.value, buffer, c.radix);
        EXPECT_STREQ(buffer, c.text) << c.value << " in radix " << c.radix;
    }
}

TEST(NumberText, BinaryTextLimitsItsDigits) {
    char buffer[8] = {'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x'};
    // With a limit of 0 nothing is written, not even the terminating zero.
    BinaryText(5, buffer, 0);
    EXPECT_EQ(buffer[0], 'x');
    BinaryText(0xFF, buffer, 3);
    EXPECT_STREQ(buffer, "111");
}

TEST(NumberText, ParseUnsigned32) {
    EXPECT_EQ(ParseUnsigned32("  ff", 16), 255U);
    EXPECT_EQ(ParseUnsigned32("-1", 10), 4294967295U);
    // Reading stops at the first character that is no digit of the radix: "101" is 5 and the 2 is
    // left.
    EXPECT_EQ(ParseUnsigned32("1012", 2), 5U);
    EXPECT_EQ(ParseUnsigned32("-", 10), 0U);
    // Too large a number gives the maximum whatever its sign; negating the maximum would give 1
    // instead.
    EXPECT_EQ(ParseUnsigned32("-99999999999", 10), 4294967295U);
}

TEST(SettingsLocation, BesideTheExecutableWhenWritable) {
    const fs::path directory = fs::temp_directory_path();
    const std::string exeDirectory = directory.string() + "/";
    EXPECT_EQ(fs::path(SettingsFilePath(exeDirectory)), directory / "settings.ini");
}

#ifndef _WIN32
TEST(SettingsLocation, UserConfigurationFolderOtherwise) {
    const testing::ScopedEnvironment xdg("XDG_CONFIG_HOME", "/tmp/pellrun-xdg");
    // The program's folder does not exist, so it cannot take the file. The empty folder below
    // leads to the same fallback.
    EXPECT_EQ(SettingsFilePath("/nonexistent/pellrun/bin/"),
              "/tmp/pellrun-xdg/pellrun/settings.ini");
    EXPECT_EQ(SettingsFilePath(""), "/tmp/pellrun-xdg/pellrun/settings.ini");
}
#endif

TEST(SettingsLocation, ExeDirectoryEndsWithSeparator) {
    const std::string directory = GetExeDirectory();
    ASSERT_FALSE(directory.empty());
#ifdef _WIN32
    EXPECT_EQ(directory.back(), '\\');
    EXPECT_TRUE(fs::exists(directory + "settings_tests.exe"));
#else
    EXPECT_EQ(directory.back(), '/');
    // The name is appended without a separator, which works only because the folder ends with one.
    // The test program must be called settings_tests for this check to pass.
    EXPECT_TRUE(fs::exists(directory + "settings_tests"));
#endif
}

}  // namespace
}  // namespace pellrun
