// The support trace under a Chinese name: the name given in UTF-8 is the file's name, on every
// platform (the narrow C calls on Windows would read it in the ANSI code page).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/link/trace_file.h"
#include "tests/support/temp_folder.h"

namespace pellrun {
namespace {

TEST(TraceFileNameTest, AChineseNameIsTheFilesName) {
    const testing::TempFolder folder;
    const std::u8string name = u8"通信记录.txt";
    const std::filesystem::path file = folder.Path() / name;
    const std::u8string utf8 = file.u8string();

    TraceFileWriter writer;
    std::string error;
    ASSERT_TRUE(writer.Open(std::string(utf8.begin(), utf8.end()), error)) << error;
    EXPECT_TRUE(writer.IsOpen());
    writer.Close();

    ASSERT_TRUE(std::filesystem::exists(file));
    std::ifstream in(file);
    std::string firstLine;
    EXPECT_TRUE(std::getline(in, firstLine));
    EXPECT_FALSE(firstLine.empty());
}

}  // namespace
}  // namespace pellrun
