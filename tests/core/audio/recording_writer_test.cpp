/*
 * Checks how recordings are quantized, normalized and packed into WAV files. Synthetic tones go
 * through EncodeRecording into a temporary folder, and the result is judged by OpenRecording,
 * which has to accept it, and by the chunk fields read from the file. Quantizing and normalizing
 * are also called directly, with inputs whose results can be worked out by hand.
 */
#include "core/audio/recording_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

#include "core/download/recording_reader.h"
#include "tests/core/audio/audio_fixture.h"
#include "tests/support/wav_fixture.h"

namespace pellrun::audio {
namespace {

std::vector<float> Tone(std::size_t count, int rate) {
    std::vector<float> samples(count);
    for (std::size_t i = 0; i < count; ++i)
        samples[i] = 0.5f * static_cast<float>(std::sin(2 * M_PI * 440 * double(i) / rate));
    return samples;
}

TEST(RecordingWriterTest, FormatNames) {
    const std::pair<const char*, int> names[] = {{"11025/8", kFormat11k8Bit},
                                                 {"11025/16", kFormat11k16Bit},
                                                 {"22050/16", kFormat22k16Bit},
                                                 {"adpcm", kFormat11k4Bit}};
    for (const auto& [name, code] : names) {
        EXPECT_EQ(ParseFormatName(name), code);
        EXPECT_EQ(FormatName(code), name);
    }
    EXPECT_FALSE(ParseFormatName("44100/16"));
    EXPECT_FALSE(ParseFormatName(""));
}

// Every written format is accepted by the download's reader with its code and its full audio,
// and PCM files have the canonical 44-byte header.
TEST(RecordingWriterTest, EveryFormatIsAcceptedByTheRecordingReader) {
    struct Case {
        int code;
        std::size_t samples;
        std::uint32_t dataLength;
    };
    // The lengths follow from the format: 1001 samples at 8 bits make an odd 1001 bytes, 2205 at
    // 16 bits make 4410, and 1011 = 2 * 505 + 1 spill into a third ADPCM block.
    const Case cases[] = {{kFormat11k8Bit, 1001, 1001},
                          {kFormat11k16Bit, 1000, 2000},
                          {kFormat22k16Bit, 2205, 4410},
                          {kFormat11k4Bit, 1011, 3 * 256}};
    testing::TempFolder folder;
    for (const Case& c : cases) {
        const EncodedRecording encoded =
            EncodeRecording(c.code, Tone(c.samples, SampleRateOf(c.code)));
        EXPECT_EQ(encoded.dataLength, c.dataLength);
        const std::string path = folder.Write("r.wav", encoded.file);
        Recording recording = OpenRecording(path, [](const std::string& text) { FAIL() << text; });
        ASSERT_EQ(recording.outcome, RecordingOutcome::Accepted) << c.code;
        EXPECT_EQ(recording.formatCode, c.code);
        EXPECT_EQ(recording.dataLength, c.dataLength);

        const testing::WavChunks wav = testing::ReadWavChunks(path);
        EXPECT_EQ(wav.channels, 1);
        if (c.code != kFormat11k4Bit) {  // ADPCM: see the next test
            EXPECT_EQ(wav.formatTag, 1);
            EXPECT_EQ(wav.byteRate * 8, wav.sampleRate * wav.bitsPerSample);
            EXPECT_EQ(wav.blockAlign * 8, wav.bitsPerSample);
            // 12 bytes of RIFF header, 24 of fmt chunk and 8 of data chunk header.
            EXPECT_EQ(wav.dataOffset, 44u);
            EXPECT_EQ(wav.order, (std::vector<std::string>{"fmt ", "data"}));
        }
        EXPECT_EQ(encoded.file.size() % 2, 0u);  // the odd 8-bit chunk has its pad byte
        // The RIFF size leaves out the first 8 bytes of the file but counts the pad byte: 44 +
        // 1001 + 1 = 1046 bytes give 1038. Three bytes of the field are enough for files under 16
        // MB.
        EXPECT_EQ(encoded.file[4] | (encoded.file[5] << 8) | (encoded.file[6] << 16),
                  static_cast<int>(encoded.file.size() - 8));
    }
}

TEST(RecordingWriterTest, AdpcmHasTheLayoutOfTheCommittedSample) {
    const testing::WavChunks sample = testing::ReadWavChunks(
        std::filesystem::path(PELLRUN_SOURCE_DIR) / "samples/04-thanks-11k-adpcm.wav");
    testing::TempFolder folder;
    const std::string path =
        folder.Write("a.wav", EncodeRecording(kFormat11k4Bit, Tone(15000, 11025)).file);
    const testing::WavChunks wav = testing::ReadWavChunks(path);

    EXPECT_EQ(wav.order, sample.order);
    EXPECT_EQ(wav.formatChunkSize, sample.formatChunkSize);
    EXPECT_EQ(wav.formatTag, sample.formatTag);
    EXPECT_EQ(wav.sampleRate, sample.sampleRate);
    EXPECT_EQ(wav.byteRate, sample.byteRate);
    EXPECT_EQ(wav.blockAlign, sample.blockAlign);
    EXPECT_EQ(wav.bitsPerSample, sample.bitsPerSample);
    EXPECT_EQ(wav.samplesPerBlock, sample.samplesPerBlock);
    EXPECT_EQ(wav.dataOffset, sample.dataOffset);
    // 15000 samples fill 29 blocks and part of a 30th; the fact chunk keeps the true count, so a
    // reader can drop the 150 samples of padding.
    EXPECT_EQ(wav.factSamples, 15000u);
    EXPECT_EQ(wav.dataLength, 30u * 256);
}

TEST(RecordingWriterTest, DitherIsTriangularAndUnbiased) {
    // A constant a third of a step above zero: plain rounding would give 0 every time; the
    // dithered samples stay within one step and average to the true value.
    const std::vector<float> third(100000, 1.0f / 3 / 32768);
    // Triangular noise of up to one step either way spreads 1/3 over -2/3 to 4/3, which rounds to
    // -1, 0 or 1. The chances of -1 and 1 are 1/72 and 25/72, so the mean stays 24/72 = 1/3.
    const std::vector<std::int16_t> out = QuantizeWithDither(third, 16);
    EXPECT_EQ(*std::min_element(out.begin(), out.end()), -1);
    EXPECT_EQ(*std::max_element(out.begin(), out.end()), 1);
    const double mean = std::accumulate(out.begin(), out.end(), 0.0) / double(out.size());
    EXPECT_NEAR(mean, 1.0 / 3, 0.01);
    EXPECT_EQ(QuantizeWithDither(third, 16), out);  // reproducible
}

TEST(RecordingWriterTest, QuantizingClipsAtFullScale) {
    const std::vector<float> loud = {2.0f, -2.0f, 1.0f};
    // Full scale is 32768 steps, one more than the largest 16-bit value, so 1.0 has to clip as
    // well; at 8 bits the same holds for 128 and 127.
    EXPECT_EQ(QuantizeWithDither(loud, 16), (std::vector<std::int16_t>{32767, -32768, 32767}));
    EXPECT_EQ(QuantizeWithDither(loud, 8), (std::vector<std::int16_t>{127, -128, 127}));
}

TEST(RecordingWriterTest, NormalizeBringsThePeakToMinusOneDecibel) {
    std::vector<float> quiet = {0.01f, -0.05f, 0.02f};
    Normalize(quiet);
    // The peak is taken by magnitude: -0.05 is scaled to -0.891, which is 10^(-1/20) with its sign
    // kept, and the same gain of about 17.8 takes 0.01 to 0.178.
    EXPECT_NEAR(quiet[1], -0.891f, 0.001f);
    EXPECT_NEAR(quiet[0], 0.891f / 5, 0.001f);
    // Silence has no peak to scale by; a gain of 0.891 / 0 would turn the zeros into NaN.
    std::vector<float> silence(10, 0.0f);
    Normalize(silence);
    EXPECT_EQ(silence, std::vector<float>(10, 0.0f));
}

}  // namespace
}  // namespace pellrun::audio
