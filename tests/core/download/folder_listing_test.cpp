#include "core/download/folder_listing.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "core/download/layout_plan.h"
#include "tests/support/temp_folder.h"

namespace pellrun {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::Field;

class FolderListingTest : public ::testing::Test {
  protected:
    void TearDown() override {
        std::error_code ignored;
        fs::permissions(folder_ / "locked.wav", fs::perms::owner_all, ignored);
    }
    void Write(const std::string& name, std::size_t bytes) const {
        std::ofstream(folder_ / name, std::ios::binary) << std::string(bytes, 'x');
    }
    // Hidden as the platform hides files: a leading "." on POSIX, the attribute on Windows.
    void WriteHidden(const std::string& name, std::size_t bytes) const {
#ifdef _WIN32
        Write(name, bytes);
        ::SetFileAttributesW((folder_ / name).c_str(), FILE_ATTRIBUTE_HIDDEN);
#else
        Write("." + name, bytes);
#endif
    }

    testing::TempFolder temp_;
    const fs::path folder_ = temp_.Path();
};

TEST_F(FolderListingTest, ListsEveryVisibleEntryWithItsSize) {
    Write("a.wav", 1234);
    Write("b.txt", 0);
    WriteHidden("hidden.wav", 10);
    fs::create_directory(folder_ / "sub");
    Write("sub/inner.wav", 5);
    EXPECT_THAT(
        ScanFolder(folder_.string()),
        ElementsAre(AllOf(Field(&ListedFile::name, "a.wav"), Field(&ListedFile::size, 1234)),
                    AllOf(Field(&ListedFile::name, "b.txt"), Field(&ListedFile::size, 0))));
}

TEST_F(FolderListingTest, SortsByNameWithoutRegardToCase) {
    // Names compare as text, not as numbers, so "10" comes before "2". Without regard to case
    // "b.wav" precedes "B2.wav", because the dot sorts before the digit 2.
    for (const char* name : {"b.wav", "C.wav", "a.wav", "B2.wav", "10.wav", "2.wav"}) {
        Write(name, 1);
    }
    std::vector<std::string> names;
    for (const ListedFile& file : ScanFolder(folder_.string())) {
        names.push_back(file.name);
    }
    EXPECT_THAT(names, ElementsAre("10.wav", "2.wav", "a.wav", "b.wav", "B2.wav", "C.wav"));
}

// An entry that is not a regular file keeps its place, so every recording after it keeps its
// number: it is listed with size -1 and the reason it cannot be read, and the plan names that
// reason as it names an unreadable file's. A named pipe is never opened (that would wait). A
// sub-folder is no row unless it is named like a recording (a link to one neither).
TEST_F(FolderListingTest, EntriesThatAreNotFilesKeepTheirNumbers) {
#ifdef _WIN32
    GTEST_SKIP() << "symbolic links and named pipes are made differently on Windows";
#else
    Write("target.wav", 3);
    fs::create_directory(folder_ / "d.wav");
    fs::create_symlink(folder_ / "target.wav", folder_ / "c-link.wav");
    fs::create_symlink(folder_ / "gone.wav", folder_ / "b-dangling.wav");
    fs::create_directory_symlink(folder_ / "d.wav", folder_ / "e-dirlink");
    ASSERT_EQ(::mkfifo((folder_ / "a-pipe.wav").c_str(), 0600), 0);
    const struct {
        const char* name;
        std::int64_t size;
        std::string reason;  // empty: a file the plan opens
    } expected[] = {
        {"a-pipe.wav", -1, "是命名管道，不是普通文件"},
        {"b-dangling.wav", -1, "符号链接指向的文件不存在"},
        {"c-link.wav", 3, ""},
        {"d.wav", -1, "是文件夹，不是文件"},
        {"target.wav", 3, ""},
    };
    const std::vector<ListedFile> files = ScanFolder(folder_);
    ASSERT_EQ(files.size(), std::size(expected));
    const LayoutPlan plan = PlanLayout(files);
    for (std::size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(files[i].name, expected[i].name);
        EXPECT_EQ(files[i].size, expected[i].size);
        EXPECT_EQ(NotAFileReason(files[i].path), expected[i].reason);
        EXPECT_EQ(plan.rows[i].number, static_cast<int>(i) + 1);
        if (!expected[i].reason.empty()) {
            EXPECT_EQ(plan.rows[i].verdict, Verdict::Unreadable);
            EXPECT_EQ(plan.rows[i].reason, expected[i].reason);
        } else {
            EXPECT_EQ(plan.rows[i].verdict, Verdict::Refused);  // 3 bytes: no WAV header
        }
    }
#endif
}

TEST_F(FolderListingTest, UnreadableFileIsListedWithSizeMinusOne) {
#ifdef _WIN32
    GTEST_SKIP() << "file permissions here only make a file read-only";
#else
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root reads every file";
    }
#endif
    Write("locked.wav", 50);
    fs::permissions(folder_ / "locked.wav", fs::perms::none);
    EXPECT_THAT(
        ScanFolder(folder_.string()),
        ElementsAre(AllOf(Field(&ListedFile::name, "locked.wav"), Field(&ListedFile::size, -1))));
}

TEST_F(FolderListingTest, MissingOrEmptyFolderGivesNoFiles) {
    // SetUp has created the folder and nothing was written to it, so this is the empty case.
    EXPECT_TRUE(ScanFolder(folder_.string()).empty());
    EXPECT_TRUE(ScanFolder((folder_ / "missing").string()).empty());
    EXPECT_TRUE(ScanFolder("").empty());
}

TEST_F(FolderListingTest, EachFileKeepsThePathTheSystemListedSoAnyNameOpens) {
#ifdef _WIN32
    const fs::path odd = fs::path(u8"é and ü.wav");  // outside the ANSI code page of some systems
#else
    const fs::path odd = "rec\xFF\xFE.wav";  // not UTF-8: a name written by some other system
#endif
    std::ofstream(folder_ / odd, std::ios::binary) << std::string(7, 'x');
    std::ofstream(folder_ / fs::path(u8"录音.wav"), std::ios::binary) << std::string(3, 'x');
    const auto files = ScanFolder(folder_);
    ASSERT_EQ(files.size(), 2u);
    for (const ListedFile& file : files) {
        EXPECT_EQ(file.path.parent_path(), folder_);
        EXPECT_TRUE(std::ifstream(file.path, std::ios::binary).good()) << file.name;
        if (file.path.filename() == odd) {
            EXPECT_EQ(file.size, 7);
        } else {
            EXPECT_EQ(file.name, "录音.wav");
            EXPECT_EQ(file.size, 3);
        }
    }
}

}  // namespace
}  // namespace pellrun
