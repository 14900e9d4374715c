/*
 * Checks which WAV files OpenRecording accepts, which format code and audio length it reports, and
 * where it leaves the file position. Most tests describe a file in a WavLayout, turn it into
 * bytes, write it to a temporary folder and open it through a helper that also gathers the
 * messages shown. The rest call the format table directly, patch the bytes by hand or open a path
 * that does not exist. Refusal comes with a message, while a file that cannot be opened stays
 * silent.
 */
#include "core/download/recording_reader.h"

#include <gtest/gtest.h>

#include "tests/support/wav_fixture.h"

namespace pellrun {
namespace {

using testing::TempFolder;
using testing::WavBytes;
using testing::WavLayout;

// Keeps the messages beside the result, so that a test can tell a reported refusal from a silent
// failure.
struct Opened {
    Recording recording;
    std::vector<std::string> messages;
};

Opened Open(const std::string& path) {
    Opened opened;
    opened.recording =
        OpenRecording(path, [&](const std::string& text) { opened.messages.push_back(text); });
    return opened;
}

std::vector<std::uint8_t> ReadAll(Recording& recording, std::size_t count) {
    std::vector<std::uint8_t> bytes(count);
    // Shrinks to the count Read returned, so asking for 2000 bytes of a 1000-byte recording yields
    // 1000 and shows that reading stops at the end of the audio.
    bytes.resize(recording.Read(bytes.data(), count));
    return bytes;
}

TEST(RecordingReaderTest, FormatTable) {
    struct Case {
        int channels;
        std::uint32_t rate;
        int bits;
        int code;  // -1: refused
    };
    // 22050 Hz is taken at 16 bits alone, and 4 bits at 11025 Hz alone. The rate 11025 + 65536 =
    // 76561 has the same low 16 bits as 11025, so a comparison cut to 16 bits would accept it.
    const Case cases[] = {
        {1, 11025, 8, 0},   {1, 11025, 16, 1},
        {1, 22050, 16, 2},  {1, 11025, 4, 3},
        {1, 22050, 8, -1},  {1, 22050, 4, -1},
        {2, 11025, 8, -1},  {2, 22050, 16, -1},
        {1, 44100, 16, -1}, {1, 11025, 24, -1},
        {0, 11025, 8, -1},  {1, 11025 + 65536, 8, -1},  // the high half of the rate counts too
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatCodeFor(c.channels, c.rate, c.bits), c.code)
            << c.channels << " " << c.rate << " " << c.bits;
}

TEST(RecordingReaderTest, CanonicalFileIsPositionedAtTheFirstAudioByte) {
    TempFolder folder;
    WavLayout wav;
    wav.audio = testing::PatternAudio(1000);
    Opened opened = Open(folder.Write("a.wav", WavBytes(wav)));
    // A refused recording holds no file, so this must stop the test before ftell is handed a null
    // pointer.
    ASSERT_EQ(opened.recording.outcome, RecordingOutcome::Accepted);
    EXPECT_EQ(opened.recording.formatCode, 0);
    EXPECT_EQ(opened.recording.dataLength, 1000u);
    // 12 bytes of RIFF header, 8 + 16 of format chunk and 8 of data chunk header make 44. The
    // position has to be checked before ReadAll moves it.
    EXPECT_EQ(std::ftell(opened.recording.file.get()), 44);
    EXPECT_EQ(ReadAll(opened.recording, 2000), wav.audio);
    EXPECT_TRUE(opened.messages.empty());
}

TEST(RecordingReaderTest, ChunksBeforeTheDataAreWalkedBySize) {
    struct Case {
        const char* name;
        std::uint32_t formatChunkSize;
        std::vector<std::string> chunks;
        int bits;
        long dataOffset;
        int code;
    };
    // Offsets build on the plain 44: LIST adds 34 bytes, giving 78. A 20-byte format chunk adds 4
    // and fact adds 12, giving 60. Both chunks after a 16-byte format chunk give 44 + 12 + 34 =
    // 90.
    const Case cases[] = {
        {"LIST chunk", 16, {"LIST"}, 16, 78, 1},
        {"4-bit with fact", 20, {"fact"}, 4, 60, 3},
        {"both", 16, {"fact", "LIST"}, 8, 90, 0},
    };
    TempFolder folder;
    for (const Case& c : cases) {
        WavLayout wav;
        wav.formatChunkSize = c.formatChunkSize;
        wav.chunksBeforeData = c.chunks;
        wav.bitsPerSample = c.bits;
        wav.audio = testing::PatternAudio(300);
        Opened opened = Open(folder.Write("x.wav", WavBytes(wav)));
        ASSERT_EQ(opened.recording.outcome, RecordingOutcome::Accepted) << c.name;
        EXPECT_EQ(opened.recording.formatCode, c.code) << c.name;
        EXPECT_EQ(std::ftell(opened.recording.file.get()), c.dataOffset) << c.name;
        EXPECT_EQ(ReadAll(opened.recording, 300), wav.audio) << c.name;
    }
}

// The extensible format chunk (40 bytes): cbSize 22, valid bits, channel mask, sub-format GUID.
std::vector<std::uint8_t> ExtensibleExtra(std::uint16_t subFormat) {
    std::vector<std::uint8_t> extra = {22, 0, 16, 0, 4, 0, 0, 0};
    const std::uint8_t guidTail[] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                     0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    // The sub-format GUID begins with the real format tag, low byte first. The 8 bytes above,
    // these 2 and the 14 of the tail make 24, which fill the chunk from 16 to 40 bytes.
    extra.push_back(static_cast<std::uint8_t>(subFormat));
    extra.push_back(static_cast<std::uint8_t>(subFormat >> 8));
    extra.insert(extra.end(), std::begin(guidTail), std::end(guidTail));
    return extra;
}

TEST(RecordingReaderTest, FormatTagMustFitTheSampleFormat) {
    struct Case {
        const char* name;
        int tag;
        int bits;
        std::uint32_t sampleRate;
        std::vector<std::uint8_t> extra;  // makes a 40-byte extensible chunk
        int code;                         // -1: refused
    };
    // Bit depth and rate alone would let A-law pass as 8-bit PCM, so the tag has to agree: 1 for 8
    // and 16 bits, 0x11 for 4 bits. For 0xFFFE the sub-format decides, and without it the file is
    // refused.
    const Case cases[] = {
        {"PCM 8 bit", 1, 8, 11025, {}, 0},
        {"PCM 16 bit 22050", 1, 16, 22050, {}, 2},
        {"extensible PCM 16 bit", 0xFFFE, 16, 11025, ExtensibleExtra(1), 1},
        {"A-law 8 bit", 6, 8, 11025, {}, -1},
        {"mu-law 8 bit", 7, 8, 11025, {}, -1},
        {"IEEE float tag with 16 bits", 3, 16, 11025, {}, -1},
        {"extensible A-law", 0xFFFE, 8, 11025, ExtensibleExtra(6), -1},
        {"extensible without its extension", 0xFFFE, 16, 11025, {}, -1},
        {"IMA ADPCM 4 bit", 0x11, 4, 11025, {}, 3},
        {"PCM tag with 4 bits", 1, 4, 11025, {}, -1},
        {"MS ADPCM 4 bit", 2, 4, 11025, {}, -1},
        {"IMA ADPCM tag with 8 bits", 0x11, 8, 11025, {}, -1},
    };
    TempFolder folder;
    for (const Case& c : cases) {
        WavLayout wav;
        wav.formatTag = c.tag;
        wav.bitsPerSample = c.bits;
        wav.sampleRate = c.sampleRate;
        // Cases with no extra bytes keep the default size, so the extensible tag without its
        // extension has no sub-format to read.
        if (!c.extra.empty()) wav.formatChunkSize = 40;
        wav.formatExtra = c.extra;
        wav.audio = testing::PatternAudio(64);
        const std::string path = folder.Write("tag.wav", WavBytes(wav));
        Opened opened = Open(path);
        if (c.code < 0) {
            EXPECT_EQ(opened.recording.outcome, RecordingOutcome::Refused) << c.name;
            // Comparing the whole vector also proves that the message was shown exactly once.
            EXPECT_EQ(opened.messages, std::vector<std::string>{"不能识别" + path +
                                                                "请提供说明书上指定的文件格式。"})
                << c.name;
        } else {
            ASSERT_EQ(opened.recording.outcome, RecordingOutcome::Accepted) << c.name;
            EXPECT_EQ(opened.recording.formatCode, c.code) << c.name;
            EXPECT_EQ(ReadAll(opened.recording, 64), wav.audio) << c.name;
        }
    }
}

// Chunk sizes near 2^32 must neither seek backwards (where `long` has 32 bits, 0xFFFFFFF8 was a
// step of -8 back onto the same header, for ever) nor wrap around to a small step.
TEST(RecordingReaderTest, HugeChunkSizesEndTheWalk) {
    // Chunks are padded to even sizes, so 0xFFFFFFFF becomes 0x100000000, which is 0 in 32 bits:
    // the step would land right on the "data" header written below.
    const std::uint32_t sizes[] = {0xFFFFFFF8, 0xFFFFFFFF, 0xFFFFFFFE, 0x80000000, 0x7FFFFFFF};
    TempFolder folder;
    for (std::uint32_t size : sizes) {
        WavLayout wav;
        wav.omitData = true;
        auto bytes = WavBytes(wav);
        testing::PutTag(bytes, "LIST");
        testing::Put32(bytes, size);
        // This decoy is a complete data chunk of 4 bytes, so a walk that reached it could accept
        // the file and fail the test.
        testing::PutTag(bytes, "data");  // where a wrapped or backward step would land
        testing::Put32(bytes, 4);
        testing::Put32(bytes, 0x80808080);
        Opened opened = Open(folder.Write("huge.wav", bytes));
        EXPECT_EQ(opened.recording.outcome, RecordingOutcome::Refused) << std::hex << size;
    }
    // The same in the format chunk: its size is walked past in 64 bits as well.
    WavLayout wav;
    auto bytes = WavBytes(wav);
    // Bytes 16 to 19 hold the format chunk's size, low byte first, now 0xFFFFFFF8. Taken as -8
    // from offset 20, the step would lead back to offset 12, the start of the same chunk.
    bytes[16] = 0xF8;
    bytes[17] = bytes[18] = bytes[19] = 0xFF;
    EXPECT_EQ(Open(folder.Write("fmt.wav", bytes)).recording.outcome, RecordingOutcome::Refused);
}

TEST(RecordingReaderTest, RefusedFilesShowTheMessageWithTheirPath) {
    struct Case {
        const char* name;
        WavLayout wav;
    };
    WavLayout stereo;
    stereo.channels = 2;
    WavLayout rate22k8;
    rate22k8.sampleRate = 22050;
    WavLayout noData;
    noData.omitData = true;
    // Three bytes after the last chunk are too few for another 8-byte chunk header, so the search
    // for data has to end there.
    noData.trailer = {1, 2, 3};
    const Case cases[] = {{"stereo", stereo}, {"22050 Hz 8 bit", rate22k8}, {"no data", noData}};
    TempFolder folder;
    for (const Case& c : cases) {
        const std::string path = folder.Write("bad.wav", WavBytes(c.wav));
        Opened opened = Open(path);
        EXPECT_EQ(opened.recording.outcome, RecordingOutcome::Refused) << c.name;
        // Refusal must not hand out an open file.
        EXPECT_FALSE(opened.recording.file) << c.name;
        ASSERT_EQ(opened.messages.size(), 1u) << c.name;
        EXPECT_EQ(opened.messages[0], "不能识别" + path + "请提供说明书上指定的文件格式。");
    }
}

TEST(RecordingReaderTest, ShortAndTruncatedFilesAreRefusedOrCut) {
    TempFolder folder;
    // A file that ends inside its header.
    Opened tiny = Open(folder.Write("tiny.wav", {'R', 'I', 'F', 'F', 0, 0}));
    EXPECT_EQ(tiny.recording.outcome, RecordingOutcome::Refused);

    // A chunk whose size runs past the end of the file, before any data.
    WavLayout wav;
    auto bytes = WavBytes(wav);
    // Keeps the 12-byte RIFF header and the 24-byte format chunk, and drops the data chunk header,
    // so that JUNK comes next.
    bytes.resize(36);
    const std::uint8_t hugeChunk[] = {'J', 'U', 'N', 'K', 0xFF, 0xFF, 0xFF, 0x7F};
    bytes.insert(bytes.end(), std::begin(hugeChunk), std::end(hugeChunk));
    EXPECT_EQ(Open(folder.Write("junk.wav", bytes)).recording.outcome, RecordingOutcome::Refused);

    // A header that claims more audio than the file holds: cut to the bytes present.
    WavLayout claims;
    claims.audio = testing::PatternAudio(500);
    // The header claims nearly 2 GiB for 500 bytes of audio; dataLength has to come out as what is
    // there.
    claims.claimedDataLength = 0x7FFFFFF0;
    Opened cut = Open(folder.Write("cut.wav", WavBytes(claims)));
    ASSERT_EQ(cut.recording.outcome, RecordingOutcome::Accepted);
    EXPECT_EQ(cut.recording.dataLength, 500u);
}

TEST(RecordingReaderTest, MissingFileIsNotOpenedWithoutMessage) {
    // A missing file gets its own outcome, apart from Refused, and leaves any message to the
    // caller.
    Opened opened = Open("/nonexistent/file.wav");
    EXPECT_EQ(opened.recording.outcome, RecordingOutcome::NotOpened);
    EXPECT_TRUE(opened.messages.empty());
}

}  // namespace
}  // namespace pellrun
