/*
 * Checks which entries of a real folder on disk are listed, in which order and with what size.
 * Every test gets an empty temporary folder, fills it with small files, links or subfolders, and
 * compares the scan's result. Problems show up in the result itself: an unreadable file has size
 * -1, and a missing folder gives an empty list.
 */
#include "core/download/folder_listing.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace pellrun {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::Field;

class FolderListingTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id and the test's name keep tests that run at the same time out of each
        // other's folders. Leftovers under the same name are removed first.
        folder_ = fs::temp_directory_path() /
                  ("pellrun-listing-" + std::to_string(::getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override {
        std::error_code ignored;
        // Most tests have no such file, so the error is taken in a variable instead of being
        // thrown.
        fs::permissions(folder_ / "locked.wav", fs::perms::owner_all, ignored);
        fs::remove_all(folder_);
    }
    void Write(const std::string& name, std::size_t bytes) const {
        std::ofstream(folder_ / name, std::ios::binary) << std::string(bytes, 'x');
    }

    fs::path folder_;
};

TEST_F(FolderListingTest, ListsRegularVisibleFilesWithTheirSizes) {
    Write("a.wav", 1234);
    Write("b.txt", 0);
    Write(".hidden.wav", 10);
    fs::create_directory(folder_ / "sub");
    // Must not appear in the result: the scan does not go down into subfolders.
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

TEST_F(FolderListingTest, SymbolicLinkToAFileIsListedAndOneToAFolderIsNot) {
    Write("target.wav", 3);
    fs::create_directory(folder_ / "dir");
    fs::create_symlink(folder_ / "target.wav", folder_ / "link.wav");
    fs::create_directory_symlink(folder_ / "dir", folder_ / "dirlink");
    std::vector<std::string> names;
    for (const ListedFile& file : ScanFolder(folder_.string())) {
        names.push_back(file.name);
    }
    EXPECT_THAT(names, ElementsAre("link.wav", "target.wav"));
}

TEST_F(FolderListingTest, UnreadableFileIsListedWithSizeMinusOne) {
    // Root can read the file whatever its permissions, so the size would not be -1.
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root reads every file";
    }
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
    // The bytes FF and FE cannot occur in UTF-8, so this name cannot be shown as it is. The file
    // must still open through its path.
    const std::string notUtf8 = "rec\xFF\xFE.wav";  // a name written by some other system
    Write(notUtf8, 7);
    Write("录音.wav", 3);
    const auto files = ScanFolder(folder_);
    ASSERT_EQ(files.size(), 2u);
    for (const ListedFile& file : files) {
        EXPECT_EQ(file.path.parent_path(), folder_);
        EXPECT_TRUE(std::ifstream(file.path, std::ios::binary).good()) << file.name;
        // Told apart by the path's raw bytes, as the order of the two files is not assumed and the
        // listed name of this one is not checked.
        if (file.path.filename().string() == notUtf8) {
            EXPECT_EQ(file.size, 7);
        } else {
            EXPECT_EQ(file.name, "录音.wav");
            EXPECT_EQ(file.size, 3);
        }
    }
}

}  // namespace
}  // namespace pellrun
