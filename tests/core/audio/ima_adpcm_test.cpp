#include "core/audio/ima_adpcm.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>

#include "tests/core/audio/audio_fixture.h"
#include "tests/support/wav_fixture.h"

namespace pellrun::audio {
namespace {

// The two partials weigh 0.6 and 0.4, so their sum never exceeds the amplitude, and any amplitude
// up to 32767 fits 16 bits.
std::vector<std::int16_t> Tones(std::size_t count, double amplitude) {
    std::vector<std::int16_t> samples(count);
    for (std::size_t i = 0; i < count; ++i) {
        const double t = double(i) / 11025.0;
        samples[i] = static_cast<std::int16_t>(
            amplitude * (0.6 * std::sin(2 * M_PI * 440 * t) + 0.4 * std::sin(2 * M_PI * 1900 * t)));
    }
    return samples;
}

// Root of error energy over signal energy: 0.1 means an error a tenth as strong as the signal. The
// second argument is the reference; it must be at least as long as the first and not all zeros.
double RelativeError(const std::vector<std::int16_t>& a, const std::vector<std::int16_t>& b) {
    double error = 0, energy = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        error += (double(a[i]) - b[i]) * (double(a[i]) - b[i]);
        energy += double(b[i]) * b[i];
    }
    return std::sqrt(error / energy);
}

TEST(ImaAdpcmTest, BlocksAre256BytesOf505SamplesStartingWithTheirFirstSample) {
    struct Case {
        std::size_t samples;
        std::size_t blocks;
    };
    // A block holds one sample in its header and two in each of the 252 bytes after it: 1 + 504 =
    // 505. So 505 samples fill one block, 506 open a second, and no samples give no bytes.
    for (const Case& c : {Case{0, 0}, Case{1, 1}, Case{505, 1}, Case{506, 2}, Case{5050, 10}}) {
        const std::vector<std::int16_t> samples = Tones(c.samples, 12000);
        const std::vector<std::uint8_t> encoded = EncodeImaAdpcm(samples);
        ASSERT_EQ(encoded.size(), c.blocks * kImaBlockAlign) << c.samples;
        for (std::size_t block = 0; block < c.blocks; ++block) {
            const std::uint8_t* header = encoded.data() + block * kImaBlockAlign;
            EXPECT_EQ(static_cast<std::int16_t>(header[0] | (header[1] << 8)),
                      samples[block * kImaSamplesPerBlock]);
            EXPECT_LE(header[2], 88);
            EXPECT_EQ(header[3], 0);
        }
    }
}

// The usual IMA error: what sox's own encoder loses on the same signal, give or take a little.
TEST(ImaAdpcmTest, DecodesBackWithinTheUsualImaError) {
    testing::TempFolder folder;
    const auto raw = folder.Path() / "in.raw";
    const auto encoded = folder.Path() / "sox.wav";
    const auto decoded = folder.Path() / "sox.raw";
    const std::vector<std::string> rawFormat = {"-t", "raw", "-r", "11025", "-e", "signed-integer",
                                                "-b", "16",  "-c", "1"};
    for (double amplitude : {30000.0, 3000.0, 300.0}) {
        const std::vector<std::int16_t> samples = Tones(11025, amplitude);
        // The temporary stream closes at the end of this statement, so the file is complete before
        // sox opens it.
        std::ofstream(raw, std::ios::binary)
            .write(reinterpret_cast<const char*>(samples.data()),
                   static_cast<std::streamsize>(samples.size() * 2));
        std::vector<std::string> encode = rawFormat;
        encode.insert(encode.end(), {raw.string(), "-e", "ima-adpcm", encoded.string()});
        ASSERT_TRUE(testing::Sox(encode));
        std::vector<std::string> decode = {encoded.string()};
        decode.insert(decode.end(), rawFormat.begin(), rawFormat.end());
        decode.push_back(decoded.string());
        ASSERT_TRUE(testing::Sox(decode));
        const std::vector<std::uint8_t> soxBytes = testing::FileBytes(decoded);
        std::vector<std::int16_t> sox(samples.size());
        // 11025 samples need 22 blocks with room for 11110, so output longer than the input is
        // accepted; shorter output would make the copy read past its end.
        ASSERT_GE(soxBytes.size(), sox.size() * 2);
        std::memcpy(sox.data(), soxBytes.data(), sox.size() * 2);

        const std::vector<std::int16_t> ours =
            DecodeImaAdpcm(EncodeImaAdpcm(samples), samples.size());
        ASSERT_EQ(ours.size(), samples.size());
        const double soxError = RelativeError(sox, samples);
        // The bound follows sox's own loss: if sox loses 0.02, ours must stay under 0.029.
        EXPECT_LT(RelativeError(ours, samples), 1.2 * soxError + 0.005) << amplitude;
        EXPECT_LT(soxError, 0.1) << amplitude;  // the signal is one IMA can carry
    }
}

TEST(ImaAdpcmTest, FullScaleStepsAndSilenceDoNotWrapAround) {
    std::vector<std::int16_t> samples(2000, 0);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = (i / 50) % 2 ? 32767 : -32768;
    const std::vector<std::int16_t> decoded =
        DecodeImaAdpcm(EncodeImaAdpcm(samples), samples.size());
    // A square wave at full scale: after each edge the decoder climbs to the rail without
    // overflowing to the other side.
    for (std::size_t i = 0; i < samples.size(); ++i)
        if (i % 50 > 25) {
            // Only the last 24 samples of each 50-sample plateau are checked, and by sign alone,
            // since the decoder needs time to climb.
            EXPECT_EQ(decoded[i] > 0, samples[i] > 0) << i;
        }

    // At the smallest step, 7, a zero code adds 7 >> 3 = 0, so silence can come back exactly.
    const std::vector<std::int16_t> silence(1500, 0);
    EXPECT_EQ(DecodeImaAdpcm(EncodeImaAdpcm(silence), silence.size()), silence);
}

// The committed ADPCM sample was encoded by sox; decoding it must give what sox decodes.
TEST(ImaAdpcmTest, DecodesTheCommittedSampleAsSoxDoes) {
    const std::filesystem::path sample =
        std::filesystem::path(PELLRUN_SOURCE_DIR) / "samples/04-thanks-11k-adpcm.wav";
    const testing::WavChunks wav = testing::ReadWavChunks(sample);
    ASSERT_EQ(wav.blockAlign, 256);
    ASSERT_EQ(wav.samplesPerBlock, 505);

    testing::TempFolder folder;
    const auto reference = folder.Path() / "ref.raw";
    ASSERT_TRUE(testing::Sox(
        {sample.string(), "-t", "raw", "-e", "signed-integer", "-b", "16", reference.string()}));
    const std::vector<std::uint8_t> raw = testing::FileBytes(reference);
    std::vector<std::int16_t> expected(raw.size() / 2);
    std::memcpy(expected.data(), raw.data(), expected.size() * 2);

    // The fact count leaves out the padding of the last block. Equality is exact because IMA
    // decoding is integer arithmetic.
    EXPECT_EQ(DecodeImaAdpcm(wav.data, wav.factSamples),
              std::vector<std::int16_t>(expected.begin(), expected.begin() + wav.factSamples));
}

}  // namespace
// Searching each block's starting step index is never worse than taking the last block's, and
// is better on audio whose loudness jumps between blocks (the step then starts far off).
TEST(ImaAdpcmTest, SearchedStartIndicesLowerTheErrorOfLoudnessJumps) {
    std::vector<std::int16_t> bursts(505 * 40);
    for (std::size_t i = 0; i < bursts.size(); ++i) {
        const double loudness = (i / 505) % 2 == 0 ? 20000 : 300;
        bursts[i] = static_cast<std::int16_t>(loudness * std::sin(double(i) * 0.3));
    }
    const auto squaredError = [&](int reach) {
        const auto decoded = DecodeImaAdpcm(EncodeImaAdpcm(bursts, reach), bursts.size());
        double sum = 0;
        for (std::size_t i = 0; i < bursts.size(); ++i)
            sum += std::pow(double(bursts[i]) - decoded[i], 2);
        return sum;
    };
    const double single = squaredError(0);
    const double searched = squaredError(kImaStartIndexReach);
    EXPECT_LT(searched, single * 0.95);
    // The header holds the index each block was encoded from, so a standard decoder follows it.
    const auto blocks = EncodeImaAdpcm(bursts);
    for (std::size_t at = 0; at < blocks.size(); at += kImaBlockAlign)
        EXPECT_LE(blocks[at + 2], 88);
}

}  // namespace pellrun::audio
