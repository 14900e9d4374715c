#include "core/download/recording_reader.h"

#include <gtest/gtest.h>

#include "tests/support/wav_fixture.h"

namespace pellrun {
namespace {

using testing::TempFolder;
using testing::WavBytes;
using testing::WavLayout;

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
    ASSERT_EQ(opened.recording.outcome, RecordingOutcome::Accepted);
    EXPECT_EQ(opened.recording.formatCode, 0);
    EXPECT_EQ(opened.recording.dataLength, 1000u);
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
    noData.trailer = {1, 2, 3};
    const Case cases[] = {{"stereo", stereo}, {"22050 Hz 8 bit", rate22k8}, {"no data", noData}};
    TempFolder folder;
    for (const Case& c : cases) {
        const std::string path = folder.Write("bad.wav", WavBytes(c.wav));
        Opened opened = Open(path);
        EXPECT_EQ(opened.recording.outcome, RecordingOutcome::Refused) << c.name;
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
    bytes.resize(36);
    const std::uint8_t hugeChunk[] = {'J', 'U', 'N', 'K', 0xFF, 0xFF, 0xFF, 0x7F};
    bytes.insert(bytes.end(), std::begin(hugeChunk), std::end(hugeChunk));
    EXPECT_EQ(Open(folder.Write("junk.wav", bytes)).recording.outcome, RecordingOutcome::Refused);

    // A header that claims more audio than the file holds: cut to the bytes present.
    WavLayout claims;
    claims.audio = testing::PatternAudio(500);
    claims.claimedDataLength = 0x7FFFFFF0;
    Opened cut = Open(folder.Write("cut.wav", WavBytes(claims)));
    ASSERT_EQ(cut.recording.outcome, RecordingOutcome::Accepted);
    EXPECT_EQ(cut.recording.dataLength, 500u);
}

TEST(RecordingReaderTest, MissingFileIsNotOpenedWithoutMessage) {
    Opened opened = Open("/nonexistent/file.wav");
    EXPECT_EQ(opened.recording.outcome, RecordingOutcome::NotOpened);
    EXPECT_TRUE(opened.messages.empty());
}

}  // namespace
}  // namespace pellrun
