/*
 * Checks the simulated flash chip against the rules of NOR flash: programming only clears bits and
 * stays inside one page, erasing sets a whole sector, and both use up a write enable. Breaking a
 * rule does not stop the test; the chip adds a text to a list the caller passes in, and the tests
 * count and search those texts. Store fills memory directly, without write enable or page limits,
 * to prepare contents. The last tests save and load the memory as an image file.
 */
#include "sim/flash_chip.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "sim/virtual_module.h"

namespace zelmo {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct FlashChipTest : ::testing::Test {
    // A new chip for each test, while broken is never cleared within one, so its size counts the
    // violations of all calls so far.
    FlashChip chip;
    std::vector<std::string> broken;

    // Enables writing each time, because every program uses the enable up.
    void Program(std::uint32_t address, const Bytes& data) {
        chip.WriteEnable();
        chip.PageProgram(address, data, broken);
    }
};

TEST_F(FlashChipTest, StartsErasedAndProgramOnlyClearsBits) {
    EXPECT_EQ(chip.Read(0x7FFFF0, 4), Bytes(4, 0xFF));
    Program(0x1000, {0xF0, 0x0F});
    EXPECT_TRUE(broken.empty());
    Program(0x1000, {0x3C, 0xFF});
    // Old and new bytes are ANDed: 0xF0 & 0x3C = 0x30, and 0x0F & 0xFF = 0x0F. The second byte
    // asks for set bits as well, yet one program gives one entry.
    EXPECT_EQ(chip.Read(0x1000, 2), (Bytes{0x30, 0x0F}));
    ASSERT_EQ(broken.size(), 1u);  // 0xF0 -> 0x3C wants bits 2 and 3 set again
    EXPECT_NE(broken[0].find("not erased at 0x001000"), std::string::npos);
}

TEST_F(FlashChipTest, ProgrammingBitsAlreadyClearIsNoViolation) {
    Program(0x2000, {0x0F});
    Program(0x2000, {0x0F});
    Program(0x2000, {0x0E});
    EXPECT_TRUE(broken.empty());
    EXPECT_EQ(chip.Read(0x2000, 1), Bytes{0x0E});
}

TEST_F(FlashChipTest, ProgramWrapsInsideItsPage) {
    // Only two bytes fit before the page ends at 0x10FF, so 3 and 4 wrap to 0x1000 and 0x1001. The
    // crossing is recorded, but the data is still written.
    Program(0x10FE, {1, 2, 3, 4});
    EXPECT_EQ(chip.Read(0x10FE, 2), (Bytes{1, 2}));
    EXPECT_EQ(chip.Read(0x1000, 2), (Bytes{3, 4}));
    EXPECT_EQ(chip.Read(0x1100, 2), (Bytes{0xFF, 0xFF}));
    ASSERT_EQ(broken.size(), 1u);
    EXPECT_NE(broken[0].find("crosses a page"), std::string::npos);
}

TEST_F(FlashChipTest, WholePageAtItsStartDoesNotCross) {
    Program(0x3000, Bytes(256, 0x00));
    EXPECT_TRUE(broken.empty());
    EXPECT_EQ(chip.Read(0x30FF, 2), (Bytes{0x00, 0xFF}));
}

TEST_F(FlashChipTest, ProgramAndEraseNeedWriteEnableAndClearIt) {
    chip.PageProgram(0x1000, {0x00}, broken);
    EXPECT_EQ(chip.Read(0x1000, 1), Bytes{0xFF});
    Program(0x1000, {0x11});
    EXPECT_FALSE(chip.WriteEnabled());
    chip.PageProgram(0x1001, {0x22}, broken);  // the latch went with the first program
    EXPECT_EQ(chip.Read(0x1000, 2), (Bytes{0x11, 0xFF}));
    EXPECT_FALSE(chip.EraseSector(0x1000, broken));
    EXPECT_EQ(chip.Read(0x1000, 1), Bytes{0x11});
    chip.WriteEnable();
    EXPECT_TRUE(chip.EraseSector(0x1000, broken));
    EXPECT_FALSE(chip.WriteEnabled());
    // One entry each for the first program, the program at 0x1001 and the first erase.
    EXPECT_EQ(broken.size(), 3u);
    for (const auto& violation : broken)
        EXPECT_NE(violation.find("without write enable"), std::string::npos) << violation;
}

TEST_F(FlashChipTest, EraseSetsItsWholeSectorAndNothingElse) {
    chip.Store(0x0FFF, Bytes(4098, 0x00));  // last byte of sector 0 to first of sector 2
    chip.WriteEnable();
    // Any address inside a sector selects it: 0x1234 erases 0x1000 to 0x1FFF.
    EXPECT_TRUE(chip.EraseSector(0x1234, broken));  // inside sector 1
    EXPECT_EQ(chip.Read(0x1000, 4096), Bytes(4096, 0xFF));
    EXPECT_EQ(chip.Read(0x0FFF, 1), Bytes{0x00});
    EXPECT_EQ(chip.Read(0x2000, 1), Bytes{0x00});
}

TEST_F(FlashChipTest, ReadsAcrossPagesAndSectors) {
    chip.Store(0x0FFE, {1, 2, 3, 4});
    EXPECT_EQ(chip.Read(0x0FFE, 4), (Bytes{1, 2, 3, 4}));
}

// Must be created inside a running test, whose name keeps the paths of different tests apart. The
// file is removed on destruction, even after a failed assertion.
struct ImageFile {
    std::string path = ::testing::TempDir() + "zelmo_flash_" +
                       ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".bin";
    ~ImageFile() { std::remove(path.c_str()); }
    void Write(const Bytes& bytes) const {
        // The temporary stream closes at the end of the statement, so the bytes are on disk before
        // a load reads them.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }
};

TEST(FlashImage, SaveThenLoadGivesTheSameFlash) {
    ImageFile file;
    FlashChip written;
    written.Store(0, {0xBB, 0xB8, 0x01});
    written.Store(0x7FFFFF, {0x42});
    ASSERT_TRUE(written.SaveImage(file.path));
    FlashChip loaded;
    loaded.Store(0x5000, {0x00});  // a load replaces everything
    ASSERT_TRUE(loaded.LoadImage(file.path));
    EXPECT_EQ(loaded.Bytes(), written.Bytes());
}

TEST(FlashImage, ShortImageFillsTheStartAndTheRestIsErased) {
    ImageFile file;
    file.Write({1, 2, 3});
    FlashChip chip;
    chip.Store(0x10, {0x00});
    ASSERT_TRUE(chip.LoadImage(file.path));
    EXPECT_EQ(chip.Read(0, 4), (Bytes{1, 2, 3, 0xFF}));
    EXPECT_EQ(chip.Read(0x10, 1), Bytes{0xFF});
}

TEST(FlashImage, RefusesAMissingOrOversizedImage) {
    ImageFile file;
    FlashChip chip;
    // Nothing has been written to the path yet, so this is the missing file.
    EXPECT_FALSE(chip.LoadImage(file.path));
    file.Write(Bytes(kFlashSize + 1, 0x00));
    EXPECT_FALSE(chip.LoadImage(file.path));
    // The refused image was all 0x00, so 0xFF shows that none of it reached the chip.
    EXPECT_EQ(chip.Read(0, 1), Bytes{0xFF});
}

}  // namespace
}  // namespace zelmo
