/*
 * Checks the WAV files the writer makes in three ways: read back through OpenRecording, compared
 * field by field, and decoded by sox. WriteWavFile returns an error text, empty on success;
 * WavFileBytes gives the bytes without a file, and none for an unknown code. Each test works in
 * its own folder, made before it and removed after it.
 */
#include "core/download/wav_writer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "core/download/layout_plan.h"
#include "core/download/recording_reader.h"

namespace pellrun {
namespace {

using Bytes = std::vector<std::uint8_t>;

std::uint32_t Get32(const Bytes& b, std::size_t at) {
    // Little-endian, as RIFF stores numbers. The top byte is widened to unsigned first, since 0x80
    // or more shifted by 24 would not fit an int.
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | std::uint32_t{b[at + 3]} << 24;
}
std::uint32_t Get16(const Bytes& b, std::size_t at) {
    return b[at] | b[at + 1] << 8;
}

class WavWriter : public ::testing::Test {
  protected:
    void SetUp() override {
        // The test's name is in the path, so two tests of this suite never share a folder.
        dir_ = std::filesystem::temp_directory_path() /
               ("pellrun-wav-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::filesystem::path dir_;
};

TEST_F(WavWriter, EveryFormatReadsBackAsTheSameCodeAndBytes) {
    for (int code : {0, 1, 2, 3}) {
        // Empty, odd and even lengths, on both sides of one 256-byte ADPCM block; 1001 is three
        // such blocks and 233 bytes more.
        for (std::size_t size : {0u, 1u, 255u, 256u, 1001u}) {
            SCOPED_TRACE(std::string(FormatDescription(code)) + ", " + std::to_string(size) +
                         " bytes");
            Bytes audio(size);
            for (std::size_t i = 0; i < size; ++i)
                audio[i] = static_cast<std::uint8_t>(i * 31 + 7);
            const auto path = dir_ / "001.wav";
            ASSERT_EQ(WriteWavFile(path, code, audio), "");
            EXPECT_FALSE(std::filesystem::exists(dir_ / "001.wav.part"));
            Recording recording =
                OpenRecording(path.string(), [](const std::string& m) { ADD_FAILURE() << m; });
            ASSERT_EQ(recording.outcome, RecordingOutcome::Accepted);
            EXPECT_EQ(recording.formatCode, code);
            ASSERT_EQ(recording.dataLength, size);
            Bytes back(size);
            EXPECT_EQ(recording.Read(back.data(), size), size);
            EXPECT_EQ(back, audio);
        }
    }
}

TEST_F(WavWriter, PcmHeaderFields) {
    const struct {
        int code;
        std::uint32_t rate, byteRate, blockAlign, bits;
    } cases[] = {{0, 11025, 11025, 1, 8}, {1, 11025, 22050, 2, 16}, {2, 22050, 44100, 2, 16}};
    for (const auto& c : cases) {
        const Bytes wav = WavFileBytes(c.code, Bytes(3, 0x80));
        ASSERT_EQ(wav.size(), 44u + 4u);  // 3 bytes and the pad byte
        // RIFF counts what follows its first 8 bytes, pad included: 48 - 8 = 40. The data length
        // at 40 leaves the pad out and stays 3.
        EXPECT_EQ(Get32(wav, 4), wav.size() - 8);
        EXPECT_EQ(Get32(wav, 16), 16u);
        EXPECT_EQ(Get16(wav, 20), 1u);  // PCM
        EXPECT_EQ(Get16(wav, 22), 1u);  // mono
        EXPECT_EQ(Get32(wav, 24), c.rate);
        EXPECT_EQ(Get32(wav, 28), c.byteRate);
        EXPECT_EQ(Get16(wav, 32), c.blockAlign);
        EXPECT_EQ(Get16(wav, 34), c.bits);
        EXPECT_EQ(Get32(wav, 40), 3u);
        EXPECT_EQ(wav.back(), 0u);
    }
}

TEST_F(WavWriter, AdpcmHeaderHasBlockAlignSamplesPerBlockAndFact) {
    // Two whole blocks and 100 bytes: 2 x 505 + 1 + 96 x 2 samples.
    const Bytes wav = WavFileBytes(3, Bytes(612, 0x00));
    // The extra-size field and the samples per block make fmt 20 bytes long, so fact starts at 40
    // and data at 52.
    EXPECT_EQ(Get32(wav, 16), 20u);
    EXPECT_EQ(Get16(wav, 20), 0x11u);
    EXPECT_EQ(Get32(wav, 24), 11025u);
    EXPECT_EQ(Get32(wav, 28), 5589u);  // 11025 x 256 / 505, rounded
    EXPECT_EQ(Get16(wav, 32), 256u);
    EXPECT_EQ(Get16(wav, 34), 4u);
    EXPECT_EQ(Get16(wav, 36), 2u);
    EXPECT_EQ(Get16(wav, 38), 505u);
    EXPECT_EQ(std::string(wav.begin() + 40, wav.begin() + 44), "fact");
    EXPECT_EQ(Get32(wav, 48), 2u * 505 + 1 + 96 * 2);
    EXPECT_EQ(std::string(wav.begin() + 52, wav.begin() + 56), "data");
    EXPECT_EQ(Get32(wav, 56), 612u);

    // A block opens with a 4-byte header that holds one sample, and each later byte holds two: 4
    // bytes give 1, 256 give 1 + 252 x 2 = 505, fewer than 4 give none.
    EXPECT_EQ(AdpcmSampleCount(0), 0u);
    EXPECT_EQ(AdpcmSampleCount(3), 0u);
    EXPECT_EQ(AdpcmSampleCount(4), 1u);
    EXPECT_EQ(AdpcmSampleCount(256), 505u);
}

// A player decodes what we write (sox reads PCM and IMA ADPCM WAV files).
TEST_F(WavWriter, SoxDecodesEveryFormat) {
    if (std::system("sox --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "no sox";
    for (int code : {0, 1, 2, 3}) {
        const auto path = dir_ / ("f" + std::to_string(code) + ".wav");
        // 2048 bytes are eight whole ADPCM blocks, and the fill sets the step index in each block
        // header to 17, within IMA's 0 to 88.
        ASSERT_EQ(WriteWavFile(path, code, Bytes(2048, 0x11)), "");
        const std::string command = "sox " + path.string() + " -n stat > /dev/null 2>&1";
        EXPECT_EQ(std::system(command.c_str()), 0) << FormatDescription(code);
    }
}

TEST_F(WavWriter, UnknownCodeAndUnwritableFolder) {
    EXPECT_TRUE(WavFileBytes(7, Bytes(4)).empty());
    EXPECT_NE(WriteWavFile(dir_ / "x.wav", 7, Bytes(4)), "");
    // The parent folder is not created on the way, and the system's own text reaches the caller.
    const std::string error = WriteWavFile(dir_ / "missing" / "x.wav", 0, Bytes(4));
    EXPECT_NE(error.find("No such file"), std::string::npos) << error;
}

}  // namespace
}  // namespace pellrun
