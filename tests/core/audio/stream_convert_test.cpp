// The conversion's stream: what it refuses, what it keeps of the pass band, and that it works
// block by block whatever the length of the source.
#include <gtest/gtest.h>

#include <cmath>

#include "core/audio/convert.h"
#include "core/download/recording_reader.h"
#include "tests/core/audio/audio_fixture.h"
#include "tests/support/temp_folder.h"

namespace pellrun::audio {
namespace {

namespace fs = std::filesystem;
using testing::Sox;

std::vector<std::uint8_t> Streamed(AudioDecoder& decoder, int formatCode,
                                   StreamedRecording* made = nullptr) {
    std::vector<std::uint8_t> bytes;
    const StreamedRecording result =
        StreamRecording(decoder, formatCode, 1.0f, [&](std::span<const std::uint8_t> block) {
            bytes.insert(bytes.end(), block.begin(), block.end());
            return true;
        });
    EXPECT_TRUE(result.error.empty()) << result.error;
    if (made) *made = result;
    return bytes;
}

// RMS of 16-bit little-endian samples, leaving out `edge` samples at each end.
double Rms16(const std::vector<std::uint8_t>& bytes, std::size_t edge) {
    double sum = 0;
    const std::size_t count = bytes.size() / 2;
    for (std::size_t i = edge; i < count - edge; ++i) {
        const auto value = static_cast<std::int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
        sum += double(value) * value;
    }
    return std::sqrt(sum / double(count - 2 * edge)) / 32768.0;
}

// A tone below 0.9 of the lower Nyquist frequency keeps its level (within 0.5 dB); a tone above
// the new one is removed, not folded back into the band as a false tone.
TEST(StreamConvertTest, PassBandIsFlatAndNothingAboveTheNewNyquistFoldsBack) {
    const struct {
        const char* name;
        int sourceRate;
        double frequency;
        int formatCode;
        double lowestDb, highestDb;
    } cases[] = {
        {"5 kHz into 11025 Hz", 44100, 5000, kFormat11k16Bit, -0.5, 0.5},
        {"0.9 of 5512.5 Hz", 44100, 4961, kFormat11k16Bit, -0.5, 0.5},
        {"0.9 of 11025 Hz", 48000, 9922, kFormat22k16Bit, -0.5, 0.5},
        {"up from 8 kHz, 0.9 of 4 kHz", 8000, 3600, kFormat11k16Bit, -0.5, 0.5},
        {"same rate", 22050, 10000, kFormat22k16Bit, -0.1, 0.1},
        {"7 kHz would fold to 4025 Hz", 44100, 7000, kFormat11k16Bit, -200, -60},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::ToneDecoder tone(c.sourceRate, 2, c.frequency, 1.0);
        const std::vector<std::uint8_t> bytes = Streamed(tone, c.formatCode);
        const double level = 20 * std::log10(Rms16(bytes, 1000) / (0.5 / std::sqrt(2.0)));
        EXPECT_GE(level, c.lowestDb);
        EXPECT_LE(level, c.highestDb);
    }
}

// An hour of source: the bytes leave in small blocks while the source is read, never more than a
// block behind it, so the memory a conversion holds does not grow with the length of its source.
TEST(StreamConvertTest, AnHourOfSourceIsConvertedBlockByBlock) {
    const int sourceRate = 16000, outputRate = 11025;
    testing::ToneDecoder hour(sourceRate, 2, 440, 3600);
    std::size_t blocks = 0, largestBlock = 0;
    std::uint64_t written = 0;
    double largestLagSeconds = 0;
    const StreamedRecording made =
        StreamRecording(hour, kFormat11k8Bit, 1.0f, [&](std::span<const std::uint8_t> block) {
            ++blocks;
            largestBlock = std::max(largestBlock, block.size());
            written += block.size();
            const double read = double(hour.framesRead) / sourceRate;
            largestLagSeconds = std::max(largestLagSeconds, read - double(written) / outputRate);
            return true;
        });
    EXPECT_TRUE(made.error.empty());
    EXPECT_EQ(made.sourceFrames, 3600 * sourceRate);
    EXPECT_EQ(made.sampleCount, 3600u * outputRate);
    EXPECT_EQ(made.dataLength, written);
    EXPECT_EQ(written, made.sampleCount);  // 8 bits: a byte a sample
    EXPECT_GT(blocks, 1000u);
    EXPECT_LE(largestBlock, 64u * 1024);
    EXPECT_LE(hour.largestRequest, 64 * 1024);
    EXPECT_LT(largestLagSeconds, 1.0);
}

TEST(StreamConvertTest, ASinkThatFailsStopsTheConversion) {
    testing::ToneDecoder tone(44100, 1, 440, 60);
    int calls = 0;
    const StreamedRecording made = StreamRecording(
        tone, kFormat22k16Bit, 1.0f, [&](std::span<const std::uint8_t>) { return ++calls < 3; });
    EXPECT_TRUE(made.stopped);
    EXPECT_EQ(calls, 3);
    EXPECT_LT(tone.framesRead, 44100 * 10);
}

// Damaged, cut or empty files: refused with the decoder's reason, nothing left in the folder.
TEST(StreamConvertTest, BrokenSourcesAreRefusedWithTheDecodersReason) {
    testing::TempFolder in, out;
    auto make = [&](const std::string& name, std::vector<std::string> format) {
        std::vector<std::string> args = {"-n"};
        args.insert(args.end(), format.begin(), format.end());
        args.insert(args.end(), {(in.Path() / name).string(), "synth", "2", "sine", "440"});
        EXPECT_TRUE(Sox(args));
        return testing::FileBytes(in.Path() / name);
    };
    const auto flac = make("whole.flac", {"-r", "44100", "-c", "1"});
    const auto ogg = make("whole.ogg", {"-r", "44100", "-c", "2"});
    const auto wav = make("whole.wav", {"-r", "44100", "-c", "1", "-b", "16"});
    auto flipped = flac;
    for (std::size_t i = 200; i < flipped.size(); ++i)
        flipped[i] ^= 0xFF;
    auto firstBytes = [](const std::vector<std::uint8_t>& bytes, std::size_t count) {
        return std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(count));
    };

    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
        const char* reason;
    } cases[] = {
        {"flipped.flac", flipped,
         "解码出错，文件可能已损坏或不完整（Error : flac decoder lost sync.）"},
        {"half.flac", firstBytes(flac, flac.size() / 2), "（Error : flac decoder lost sync.）"},
        {"half.ogg", firstBytes(ogg, ogg.size() / 2), "解码后没有声音"},
        // A WAV's header says how much audio there should be.
        {"100-bytes.wav", firstBytes(wav, 100),
         "文件不完整：文件头声明音频 176400 字节，文件中只有 56 字节"},
        {"header-only.wav", firstBytes(wav, 44),
         "文件不完整：文件头声明音频 176400 字节，文件中只有 0 字节"},
        {"empty.wav", {}, "无法解码（"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path source = in.Write(c.name, c.bytes);
        for (bool normalize : {false, true}) {
            ConvertOptions options;
            options.normalize = normalize;
            const auto results = ConvertRecordings({source}, out.Path(), options);
            ASSERT_EQ(results.size(), 1u);
            EXPECT_EQ(results[0].outcome, ConvertOutcome::Unreadable);
            EXPECT_NE(results[0].reason.find(c.reason), std::string::npos) << results[0].reason;
            EXPECT_TRUE(fs::is_empty(out.Path()));  // neither the recording nor its .part
        }
    }
}

}  // namespace
}  // namespace pellrun::audio
