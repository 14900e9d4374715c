// What a verification reads and how it tells a difference, from a plan (no module).
#include "core/download/verification.h"

#include <gtest/gtest.h>

#include <set>

#include "tests/support/wav_fixture.h"

namespace pellrun {
namespace {

using testing::PatternAudio;
using testing::WavBytes;
using testing::WavLayout;

class VerificationRangesTest : public ::testing::Test {
  protected:
    VerificationRangesTest() {
        for (const auto& [name, size] : std::vector<std::pair<std::string, std::size_t>>{
                 {"a.wav", 1000}, {"b.wav", 300}, {"c.wav", 9000}}) {
            WavLayout wav;
            wav.audio = PatternAudio(size);
            folder_.Write(name, WavBytes(wav));
            files_.push_back({folder_.Path() / name, name, 44 + static_cast<std::int64_t>(size)});
        }
        plan_ = PlanLayout(files_);
    }

    static bool Covers(const std::vector<FlashRange>& ranges, std::uint32_t address) {
        for (const FlashRange& range : ranges)
            if (address >= range.address && address < range.address + range.length) return true;
        return false;
    }

    testing::TempFolder folder_;
    std::vector<ListedFile> files_;
    LayoutPlan plan_;
};

TEST_F(VerificationRangesTest, QuickReadsTheTableSectorHeadsChunkEdgesAndRecordingEnds) {
    const auto ranges = VerificationRanges(plan_, VerifyMode::Quick);
    for (std::uint32_t a = 0x1000; a < 0x1040; ++a)
        EXPECT_TRUE(Covers(ranges, a)) << std::hex << a;  // header and the three entries
    for (std::uint32_t sector : {0x2000u, 0x3000u})
        for (std::uint32_t a = sector; a < sector + 16; ++a)
            EXPECT_TRUE(Covers(ranges, a)) << std::hex << a;
    std::set<std::uint32_t> pages;
    for (const PlannedRow& row : plan_.rows) {
        EXPECT_TRUE(Covers(ranges, row.end - 1)) << row.file.name;
        for (const AudioChunk& chunk : ChunksOf(row)) {
            // A lost or shifted chunk shows at its first or its last byte.
            EXPECT_TRUE(Covers(ranges, chunk.address) ||
                        Covers(ranges, chunk.address + chunk.count - 1))
                << std::hex << chunk.address;
            pages.insert(chunk.address / 0x100);
        }
    }
    EXPECT_FALSE(Covers(ranges, 0x2253));  // the middle of a page is left to full
    for (std::size_t i = 1; i < ranges.size(); ++i)
        EXPECT_GT(ranges[i].address, ranges[i - 1].address + ranges[i - 1].length + 16);
    // About one short frame for two pages: each frame's header and the turn of the line cost
    // more than its bytes.
    EXPECT_LE(ranges.size(), pages.size() * 2 / 3);
    // Sector 0 and the sectors past the last one written still hold old data.
    EXPECT_GE(ranges.front().address, 0x1000u);
    EXPECT_LE(ranges.back().address + ranges.back().length, 0x4000u);
}

TEST_F(VerificationRangesTest, FullReadsEveryByteFromTheTableToTheLastRecordingsEnd) {
    const auto ranges = VerificationRanges(plan_, VerifyMode::Full);
    ASSERT_EQ(ranges.size(), 1u);
    EXPECT_EQ(ranges[0].address, 0x1000u);
    EXPECT_EQ(ranges[0].length, 0x3A28u - 0x1000u);
    EXPECT_TRUE(VerificationRanges(plan_, VerifyMode::Off).empty());
}

TEST_F(VerificationRangesTest, ADifferenceGivesItsAddressSectorAndOwner) {
    std::vector<std::uint8_t> image(0x800000, 0xFF), read(0x3000, 0xFF);
    read[0x2253 - 0x1000] = 0;
    read[0x1005 - 0x1000] = 0;
    read[0x2F00 - 0x1000] = 0;
    Comparison comparison;
    CompareWithImage(0x1000, read, image, comparison);
    EXPECT_TRUE(comparison.differs);
    EXPECT_EQ(comparison.firstDifference, 0x1005u);
    EXPECT_EQ(comparison.sectors, (std::vector<std::uint32_t>{0x1000, 0x2000}));
    EXPECT_EQ(OwnerOf(plan_, 0x1005), "文件表");
    EXPECT_EQ(OwnerOf(plan_, 0x1090), "a.wav");
    EXPECT_EQ(OwnerOf(plan_, 0x14F0), "a.wav");  // past its end, inside its last chunk
    EXPECT_EQ(OwnerOf(plan_, 0x2253), "c.wav");
    EXPECT_EQ(OwnerOf(plan_, 0x3B00), "");
    EXPECT_EQ(RowWriting(plan_, 0x1005), nullptr);
    ASSERT_NE(RowWriting(plan_, 0x14F0), nullptr);
    EXPECT_EQ(RowWriting(plan_, 0x14F0)->number, 1);
    ASSERT_NE(RowWriting(plan_, 0x2253), nullptr);
    EXPECT_EQ(RowWriting(plan_, 0x2253)->number, 3);
    EXPECT_EQ(RowWriting(plan_, 0x3B00), nullptr);
}

// Each differing byte is listed with what was read and what was meant, up to a number a sector;
// a sector with more is crowded and mended whole.
TEST_F(VerificationRangesTest, DifferencesAreListedByteByByteUntilASectorIsCrowded) {
    std::vector<std::uint8_t> image(0x4000, 0x5A), read(0x3000, 0x5A);
    read[0x1003 - 0x1000] = 0x5B;  // a bit too many: programming mends it
    read[0x1004 - 0x1000] = 0x58;  // a bit missing: only an erase mends it
    for (std::uint32_t i = 0; i <= Comparison::kListedPerSector; ++i)
        read[0x2100 + i - 0x1000] = 0xFF;
    Comparison comparison;
    CompareWithImage(0x1000, read, image, comparison);

    EXPECT_EQ(comparison.differingBytes, 2 + Comparison::kListedPerSector + 1);
    EXPECT_EQ(comparison.sectors, (std::vector<std::uint32_t>{0x1000, 0x2000}));
    EXPECT_EQ(comparison.crowded, (std::vector<std::uint32_t>{0x2000}));
    const Comparison first = comparison.OfSector(0x1000);
    ASSERT_EQ(first.listed.size(), 2u);
    EXPECT_FALSE(first.Crowded(0x1000));
    EXPECT_EQ(first.listed[0].address, 0x1003u);
    EXPECT_TRUE(first.listed[0].OnlyNeedsClearing());
    EXPECT_FALSE(first.listed[1].OnlyNeedsClearing());
    const Comparison second = comparison.OfSector(0x2000);
    EXPECT_TRUE(second.Crowded(0x2000));
    EXPECT_EQ(second.listed.size(), Comparison::kListedPerSector);
    EXPECT_EQ(second.firstDifference, 0x2100u);
}

}  // namespace
}  // namespace pellrun
