// The layout plan and the flash image, from folders of small WAV files (no module).
#include "core/download/layout_plan.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "core/download/file_table.h"
#include "core/download/flash_image.h"
#include "tests/support/wav_fixture.h"

namespace pellrun {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::PatternAudio;
using testing::TempFolder;
using testing::WavBytes;
using testing::WavLayout;

class LayoutPlanTest : public ::testing::Test {
  protected:
    // Adds a file to the listing in the order of the calls.
    void Add(const std::string& name, const Bytes& bytes) {
        files_.push_back({folder_.Path() / name, name, static_cast<std::int64_t>(bytes.size())});
        folder_.Write(name, bytes);
    }
    Bytes AddRecording(const std::string& name, std::size_t size, int bits = 8,
                       std::uint32_t rate = 11025) {
        WavLayout wav;
        wav.bitsPerSample = bits;
        wav.sampleRate = rate;
        if (bits == 4) {
            wav.formatChunkSize = 20;
            wav.chunksBeforeData = {"fact"};
        }
        wav.audio = PatternAudio(size, static_cast<std::uint8_t>(files_.size() * 29));
        Add(name, WavBytes(wav));
        return wav.audio;
    }
    // A recording whose audio is `size` zero bytes, held sparsely on disk.
    void AddLargeRecording(const std::string& name, std::uint64_t size) {
        WavLayout wav;
        wav.claimedDataLength = static_cast<std::int64_t>(size);
        Add(name, WavBytes(wav));
        std::filesystem::resize_file(folder_.Path() / name, 44 + size);
    }
    LayoutPlan Plan() const { return PlanLayout(files_); }

    TempFolder folder_;
    std::vector<ListedFile> files_;
};

std::vector<std::uint32_t> Counts(const std::vector<AudioChunk>& chunks) {
    std::vector<std::uint32_t> counts;
    for (const AudioChunk& chunk : chunks)
        counts.push_back(chunk.count);
    return counts;
}

TEST_F(LayoutPlanTest, ThreeRecordingsFollowTheChunkRules) {
    AddRecording("a.wav", 1000);
    AddRecording("b.wav", 300);
    AddRecording("c.wav", 5000);
    const LayoutPlan plan = Plan();

    ASSERT_EQ(plan.rows.size(), 3u);
    EXPECT_EQ(plan.audioStart, 0x1080u);
    const std::uint32_t starts[] = {0x1080, 0x1500, 0x1700}, ends[] = {0x1468, 0x162C, 0x2A88};
    for (int j = 0; j < 3; ++j) {
        const PlannedRow& row = plan.rows[j];
        EXPECT_EQ(row.verdict, Verdict::Accepted);
        EXPECT_EQ(row.number, j + 1);
        EXPECT_EQ(row.formatCode, 0);
        EXPECT_EQ(row.entryAddress, 0x1010u + 16 * j);
        EXPECT_EQ(row.start, starts[j]);
        EXPECT_EQ(row.end, ends[j]);
        EXPECT_EQ(row.audioOffset, 44u);
    }
    EXPECT_EQ(Counts(ChunksOf(plan.rows[0])),
              (std::vector<std::uint32_t>{128, 256, 256, 256, 256}));
    const auto third = ChunksOf(plan.rows[2]);
    ASSERT_EQ(third.size(), 9u + 1 + 1 + 10);
    EXPECT_EQ(third[9].address, 0x2000u);
    EXPECT_TRUE(third[9].eraseFirst);
    EXPECT_EQ(third[9].count, 240u);
    EXPECT_EQ(third[10].count, 16u);
    EXPECT_FALSE(third[10].eraseFirst);
    EXPECT_EQ(third.back().address, 0x2A00u);
    EXPECT_EQ(plan.usedBytes, 0x2A88u);
    EXPECT_TRUE(plan.fits);
    EXPECT_EQ(SectorsWritten(plan), (std::vector<std::uint32_t>{0x1000, 0x2000}));
}

TEST_F(LayoutPlanTest, AudioStartFollowsTheRowCount) {
    const struct {
        int rows;
        std::uint32_t audioStart;
    } cases[] = {{1, 0x1080}, {7, 0x1080}, {8, 0x1090}, {255, 0x2000}};
    for (const auto& c : cases) {
        files_.clear();
        for (int i = 0; i < c.rows; ++i)
            AddRecording("r" + std::to_string(1000 + i) + ".wav", 10);
        const LayoutPlan plan = Plan();
        EXPECT_EQ(plan.audioStart, c.audioStart) << c.rows << " rows";
        EXPECT_EQ(plan.rows[0].start, c.audioStart) << c.rows << " rows";
        const auto chunks = ChunksOf(plan.rows[0]);
        EXPECT_EQ(chunks.front().eraseFirst, c.audioStart % 4096 == 0) << c.rows << " rows";
    }
}

TEST_F(LayoutPlanTest, ShortRecordingAtASectorStartLeavesTheNextInsideThePage) {
    // 0x1080 + 3 pages + ... : the first recording runs up to 0x2000 exactly.
    AddRecording("a.wav", 0x2000 - 0x1080);
    AddRecording("b.wav", 100);
    AddRecording("c.wav", 0);
    AddRecording("d.wav", 50);
    const LayoutPlan plan = Plan();
    EXPECT_EQ(plan.rows[1].start, 0x2000u);
    EXPECT_EQ(Counts(ChunksOf(plan.rows[1])), (std::vector<std::uint32_t>{100}));
    EXPECT_EQ(plan.rows[2].start, 0x2064u);  // zero length: start = end, no chunk
    EXPECT_EQ(plan.rows[2].end, 0x2064u);
    EXPECT_TRUE(ChunksOf(plan.rows[2]).empty());
    EXPECT_EQ(plan.rows[3].start, 0x2064u);
    EXPECT_EQ(Counts(ChunksOf(plan.rows[3])), (std::vector<std::uint32_t>{156}));  // fills the page
}

TEST_F(LayoutPlanTest, RefusedAndUnreadableRowsKeepTheirNumbersAndTakeNoRoom) {
    AddRecording("a.wav", 300);
    AddRecording("b.wav", 300, 8, 22050);  // 22050 Hz 8-bit is not a module format
    files_.push_back({folder_.Path() / "gone.wav", "gone.wav", -1});
    WavLayout stereo;
    stereo.channels = 2;
    stereo.audio = PatternAudio(10);
    Add("d.wav", WavBytes(stereo));
    WavLayout noData;
    noData.omitData = true;
    Add("e.wav", WavBytes(noData));
    AddRecording("f.wav", 300, 16);
    const LayoutPlan plan = Plan();

    ASSERT_EQ(plan.rows.size(), 6u);
    EXPECT_EQ(plan.acceptedCount(), 2);
    EXPECT_EQ(plan.refusedCount(), 4);
    EXPECT_EQ(plan.rows[1].verdict, Verdict::Refused);
    EXPECT_EQ(plan.rows[1].reason, "不支持 22050 Hz 8 位");
    EXPECT_EQ(plan.rows[2].verdict, Verdict::Unreadable);
    EXPECT_EQ(plan.rows[2].reason, std::strerror(ENOENT));
    EXPECT_EQ(plan.rows[3].reason, "不是单声道（2 声道）");
    EXPECT_EQ(plan.rows[4].reason, "找不到音频数据");
    EXPECT_EQ(plan.rows[5].number, 6);
    EXPECT_EQ(plan.rows[5].entryAddress, 0x1010u + 16 * 5);
    EXPECT_EQ(plan.rows[5].formatCode, 1);
    EXPECT_EQ(plan.rows[5].start, 0x1200u);  // right after the first recording's last page
    EXPECT_EQ(CheckPlan(plan, false), PlanRefusal::HasRefusedRows);
    EXPECT_EQ(CheckPlan(plan, true), PlanRefusal::None);
    EXPECT_EQ(PlanRefusalText(plan, PlanRefusal::HasRefusedRows),
              std::string("以下文件不能下载，其编号将留空：\n") + "b.wav：不支持 22050 Hz 8 位\n" +
                  "gone.wav：" + std::strerror(ENOENT) + "\n" + "d.wav：不是单声道（2 声道）\n" +
                  "e.wav：找不到音频数据\n");
}

// A recording gone after planning: the image names it apart from the OS's reason, so a module's
// end and its record row can name the file.
TEST_F(LayoutPlanTest, AnImageOfAFileGoneSincePlanningNamesTheFile) {
    AddRecording("a.wav", 100);
    AddRecording("b.wav", 100);
    const LayoutPlan plan = Plan();
    std::filesystem::remove(folder_.Path() / "b.wav");

    const FlashImage image = BuildFlashImage(plan);
    EXPECT_FALSE(image.ok());
    EXPECT_TRUE(image.bytes.empty());
    EXPECT_EQ(image.file, "b.wav");
    EXPECT_EQ(image.error, std::strerror(ENOENT));
    EXPECT_EQ(image.FileAndReason(), std::string("b.wav: ") + std::strerror(ENOENT));
}

TEST_F(LayoutPlanTest, CapacityEndsAtTheFlashEndLimit) {
    const struct {
        std::uint64_t size;
        bool fits;
    } cases[] = {{0x7FFFFF - 0x1080, true}, {0x7FFFFF - 0x1080 + 1, false}};
    for (const auto& c : cases) {
        files_.clear();
        AddLargeRecording("big" + std::to_string(c.size) + ".wav", c.size);
        const LayoutPlan plan = Plan();
        EXPECT_EQ(plan.fits, c.fits) << c.size;
        EXPECT_EQ(plan.usedBytes, 0x1080 + c.size);
        EXPECT_EQ(CheckPlan(plan, false), c.fits ? PlanRefusal::None : PlanRefusal::TooLarge);
        EXPECT_EQ(BuildFlashImage(plan).ok(), c.fits);
        // One byte too many still needs 8192 KB: the overflow is told in bytes.
        EXPECT_EQ(
            DoesNotFitText(plan),
            c.fits
                ? ""
                : "录音总长度超出模块容量（需要 8388608 字节，容量 8388607 字节），未写入任何数据");
    }
}

TEST_F(LayoutPlanTest, AFolderTwiceTheFlashSaysHowMuchItNeeds) {
    AddLargeRecording("a.wav", 6u << 20);
    AddLargeRecording("b.wav", 6u << 20);
    AddRecording("c.wav", 10);
    const LayoutPlan plan = Plan();
    EXPECT_FALSE(plan.fits);
    // a ends 0x80 bytes into a sector, within the first chunk after its erase: b starts there.
    EXPECT_EQ(plan.rows[1].start, 0x1080u + (6u << 20));
    EXPECT_EQ(plan.usedBytes, plan.rows[2].end);
    const std::uint64_t neededKb = (plan.usedBytes + 1023) / 1024;
    EXPECT_EQ(neededKb, 12293u);
    EXPECT_EQ(PlanRefusalText(plan, CheckPlan(plan, true)),
              "录音总长度超出模块容量（需要 12293 KB，容量 8192 KB），未写入任何数据");
}

TEST_F(LayoutPlanTest, NothingIsPlannedForAnEmptyOrOverlongListing) {
    EXPECT_EQ(CheckPlan(Plan(), true), PlanRefusal::Empty);
    for (int i = 0; i < 256; ++i)
        files_.push_back({folder_.Path() / "x.wav", "x.wav", -1});
    EXPECT_EQ(CheckPlan(Plan(), true), PlanRefusal::TooMany);
    EXPECT_EQ(PlanRefusalText(Plan(), PlanRefusal::TooMany), "录音文件不能超过255个");
    // However small, 256 recordings do not fit: the table has room for 255.
    EXPECT_FALSE(Plan().fits);
    EXPECT_EQ(DoesNotFitText(Plan()), "录音文件不能超过255个");
    files_.pop_back();
    EXPECT_TRUE(Plan().fits);
}

TEST(RecordingSeconds, FollowsEachFormatsSampleSize) {
    const struct {
        int format;
        std::uint64_t bytes;
        double seconds;
    } cases[] = {
        {0, 11025, 1.0},
        {1, 22050, 1.0},
        {2, 88200, 2.0},
        {3, 256, 505 / 11025.0},                         // one whole ADPCM block
        {3, 256 * 2 + 104, (1010 + 1 + 200) / 11025.0},  // and a partial one
        {3, 2, 0.0},
        {1, 3, 1 / 11025.0},
        {7, 1000, 0.0},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(RecordingSeconds(c.format, c.bytes), c.seconds)
            << c.format << " " << c.bytes;
}

// A 4-bit recording's last block is filled up: its seconds come from the samples the fact chunk
// counts (believed only as far as the blocks hold samples), not from its bytes.
TEST_F(LayoutPlanTest, AdpcmSecondsComeFromTheSampleCount) {
    const struct {
        const char* name;
        std::int64_t factSamples;  // -1: no fact chunk
        double seconds;
    } cases[] = {
        {"fact.wav", 33075, 3.0},
        {"no-fact.wav", -1, 66 * 505 / 11025.0},
        {"fact-beyond-the-blocks.wav", 1000000, 66 * 505 / 11025.0},
    };
    for (const auto& c : cases) {
        WavLayout wav;
        wav.bitsPerSample = 4;
        wav.formatChunkSize = 20;
        if (c.factSamples >= 0) wav.chunksBeforeData = {"fact"};
        wav.factSamples = c.factSamples;
        wav.audio = Bytes(66 * 256, 0x00);  // 33330 samples, 33075 of them meant
        Add(c.name, WavBytes(wav));
    }
    const LayoutPlan plan = Plan();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        ASSERT_TRUE(plan.rows[i].accepted()) << cases[i].name << plan.rows[i].reason;
        EXPECT_DOUBLE_EQ(RowSeconds(plan.rows[i]), cases[i].seconds) << cases[i].name;
    }
}

TEST_F(LayoutPlanTest, EstimateCountsTheHandshakeTheTableAndTheWire) {
    AddRecording("a.wav", 0);
    const double tableOnly = Plan().EstimateSeconds(115200, 0);
    // 500 ms + 227 ms handshake read, 5 ms, 50 + 5 + 35 ms around the table's erase; each pause
    // begins once the bytes ahead of it have left: the preamble, the mode query, the mode frame,
    // the write enable, the erase frame and its answer, the header and the entry.
    const double byte = 10.0 / 115200;
    EXPECT_NEAR(
        tableOnly,
        0.005 + 0.5 + 0.227 + 0.050 + 0.005 + 0.035 + (8 + 4 + 4 + 5 + 7 + 4 + 29 + 29) * byte,
        1e-6);

    files_.clear();
    AddRecording("a.wav", 64 * 1024);
    const double withAudio = Plan().EstimateSeconds(115200, 0);
    // 64 KiB from 0x1080: 272 chunks (16 in sector 1, 17 in each of 15 sectors, one of 128
    // bytes), 16 erases. Every byte crosses the wire, and the pauses (1 ms a chunk, 5 + 35 ms an
    // erase) come after it.
    const double wire = (64 * 1024 + 272 * 14 + 16 * 16) * byte;
    EXPECT_NEAR(withAudio - tableOnly, wire + 272 * 0.001 + 16 * 0.040, 1e-6);

    // Each of the 17 erases (the table's sector and 16 of audio) waits for the flash, by default
    // its typical sector-erase time.
    EXPECT_NEAR(Plan().EstimateSeconds(115200, 40) - withAudio, 17 * 0.040, 1e-6);
    EXPECT_NEAR(Plan().EstimateSeconds(115200) - withAudio, 17 * kTypicalSectorEraseMs / 1000.0,
                1e-6);
}

TEST_F(LayoutPlanTest, ImageHoldsTheTableAndWhatEveryChunkCarries) {
    const Bytes a = AddRecording("a.wav", 1000);
    AddRecording("b.wav", 10, 8, 44100);  // refused: its entry stays erased
    WavLayout trailed;
    trailed.audio = PatternAudio(300, 77);
    trailed.trailer = {'L', 'I', 'S', 'T', 4, 0, 0, 0, 1, 2, 3, 4};
    Add("c.wav", WavBytes(trailed));
    const Bytes adpcm = AddRecording("d.wav", 5000, 4);
    const LayoutPlan plan = Plan();
    ASSERT_EQ(CheckPlan(plan, true), PlanRefusal::None);
    const FlashImage image = BuildFlashImage(plan);
    ASSERT_TRUE(image.ok()) << image.error;
    ASSERT_EQ(image.bytes.size(), 0x800000u);
    auto at = [&](std::uint32_t address, std::size_t n) {
        return Bytes(image.bytes.begin() + address, image.bytes.begin() + address + n);
    };

    EXPECT_EQ(at(0, 0x1000), Bytes(0x1000, 0xFF));  // sector 0 is left to the configuration
    const auto header = Twice(HeaderRecord(4));
    EXPECT_EQ(at(0x1000, 16), Bytes(header.begin(), header.end()));
    const auto entryA = Twice(EntryRecord(0, 0x1080, 0x1468));
    EXPECT_EQ(at(0x1010, 16), Bytes(entryA.begin(), entryA.end()));
    EXPECT_EQ(at(0x1020, 16), Bytes(16, 0xFF));
    EXPECT_EQ(at(0x1080, 1000), a);
    // c starts on the next page; its last chunk carries the trailer, then the erased value.
    const PlannedRow& c = plan.rows[2];
    EXPECT_EQ(c.start, 0x1500u);
    EXPECT_EQ(at(c.end, 12), trailed.trailer);
    EXPECT_EQ(at(c.end + 12, 0x1700 - c.end - 12), Bytes(0x1700 - c.end - 12, 0xFF));
    const PlannedRow& d = plan.rows[3];
    EXPECT_EQ(d.formatCode, 3);
    EXPECT_EQ(at(d.start, adpcm.size()), adpcm);
    EXPECT_EQ(at(d.end, 0x800000 - d.end), Bytes(0x800000 - d.end, 0xFF));
}

}  // namespace
}  // namespace pellrun
