// Test helpers for audio conversion: sources made by sox, a decoder that makes a tone as it is
// read, a plain look at a WAV file's chunks, and the RMS difference of two signals.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <sndfile.h>

#include "core/audio/audio_source.h"
#include "tests/support/process.h"

namespace pellrun::testing {

inline constexpr const char* kSox = "/usr/bin/sox";

// Runs sox with the given arguments; true when it succeeded.
inline bool Sox(std::vector<std::string> args) {
    args.insert(args.begin(), kSox);
    args.insert(args.begin() + 1, "-q");
    const ProcessResult result = RunProcess(args);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    return result.exitCode == 0;
}

// A decoder of a sine tone of `seconds` (its own frames, on every channel), made as it is read.
// It notes the largest block asked for and the frames read so far.
class ToneDecoder : public audio::AudioDecoder {
  public:
    ToneDecoder(int rate, int channels, double frequency, double seconds, float amplitude = 0.5f)
        : rate_(rate),
          channels_(channels),
          step_(2 * M_PI * frequency / rate),
          amplitude_(amplitude),
          frames_(static_cast<std::int64_t>(std::llround(seconds * rate))) {}

    int SampleRate() const override { return rate_; }
    int Channels() const override { return channels_; }
    std::int64_t Read(float* interleaved, std::int64_t frames) override {
        largestRequest = std::max(largestRequest, frames);
        const std::int64_t count = std::min(frames, frames_ - framesRead);
        for (std::int64_t i = 0; i < count; ++i, ++framesRead) {
            const auto value =
                static_cast<float>(amplitude_ * std::sin(step_ * double(framesRead)));
            for (int c = 0; c < channels_; ++c)
                *interleaved++ = value;
        }
        return count;
    }
    std::string Error() const override { return ""; }

    std::int64_t framesRead = 0;
    std::int64_t largestRequest = 0;

  private:
    int rate_, channels_;
    double step_;
    float amplitude_;
    std::int64_t frames_;
};

// A WAV file's chunks as the file holds them.
struct WavChunks {
    int formatTag = 0, channels = 0, bitsPerSample = 0, blockAlign = 0;
    std::uint32_t sampleRate = 0, byteRate = 0;
    std::uint32_t formatChunkSize = 0;
    int samplesPerBlock = 0;  // from the format chunk's extra bytes, when present
    bool hasFact = false;
    std::uint32_t factSamples = 0;
    std::uint32_t dataOffset = 0, dataLength = 0;
    std::vector<std::uint8_t> data;
    std::vector<std::string> order;  // chunk tags in file order
};

inline std::vector<std::uint8_t> FileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline WavChunks ReadWavChunks(const std::filesystem::path& path) {
    const std::vector<std::uint8_t> bytes = FileBytes(path);
    auto u16 = [&](std::size_t at) { return bytes[at] | (bytes[at + 1] << 8); };
    auto u32 = [&](std::size_t at) {
        return static_cast<std::uint32_t>(u16(at)) |
               (static_cast<std::uint32_t>(u16(at + 2)) << 16);
    };
    WavChunks wav;
    std::size_t at = 12;
    while (at + 8 <= bytes.size()) {
        const std::string tag(bytes.begin() + static_cast<long>(at),
                              bytes.begin() + static_cast<long>(at) + 4);
        const std::uint32_t size = u32(at + 4);
        wav.order.push_back(tag);
        const std::size_t body = at + 8;
        if (tag == "fmt ") {
            wav.formatChunkSize = size;
            wav.formatTag = u16(body);
            wav.channels = u16(body + 2);
            wav.sampleRate = u32(body + 4);
            wav.byteRate = u32(body + 8);
            wav.blockAlign = u16(body + 12);
            wav.bitsPerSample = u16(body + 14);
            if (size >= 20) wav.samplesPerBlock = u16(body + 18);
        } else if (tag == "fact") {
            wav.hasFact = true;
            wav.factSamples = u32(body);
        } else if (tag == "data") {
            wav.dataOffset = static_cast<std::uint32_t>(body);
            wav.dataLength = size;
            const std::size_t end = std::min<std::size_t>(bytes.size(), body + size);
            wav.data.assign(bytes.begin() + static_cast<long>(body),
                            bytes.begin() + static_cast<long>(end));
        }
        at = body + size + (size & 1);
    }
    return wav;
}

// A mono 11025 Hz IMA ADPCM file in blocks of `blockAlign` bytes (256, 512 or 1024) holding
// `samples`: written by libsndfile at the rate that gives that block, then relabelled 11025 Hz.
inline bool WriteImaAdpcm(const std::filesystem::path& path, const std::vector<short>& samples,
                          int blockAlign) {
    SF_INFO info{};
    info.samplerate = blockAlign == 256 ? 11025 : blockAlign == 512 ? 22050 : 32000;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr) return false;
    const auto written = sf_write_short(file, samples.data(), sf_count_t(samples.size()));
    sf_close(file);
    if (written != sf_count_t(samples.size())) return false;
    std::fstream wav(path, std::ios::in | std::ios::out | std::ios::binary);
    std::vector<char> head(64);
    wav.read(head.data(), std::streamsize(head.size()));
    const std::string text(head.begin(), head.end());
    const std::size_t fmt = text.find("fmt ");
    if (fmt == std::string::npos) return false;
    const auto at = [&](std::size_t offset) {
        return static_cast<unsigned char>(head[fmt + offset]);
    };
    if ((at(20) | at(21) << 8) != blockAlign) return false;
    const std::uint32_t rate = 11025, byteRate = 11025u * 256u / 505u;
    char fields[8];
    for (int i = 0; i < 4; ++i) {
        fields[i] = static_cast<char>(rate >> (8 * i));
        fields[4 + i] = static_cast<char>(byteRate >> (8 * i));
    }
    wav.seekp(std::streamoff(fmt + 12));
    wav.write(fields, sizeof fields);
    return bool(wav);
}

// The file's audio as mono floats at its own rate.
inline std::vector<float> Samples(const std::filesystem::path& path) {
    const audio::SourceInfo info = audio::ProbeSource(path);
    EXPECT_TRUE(info.readable) << path << ": " << info.reason;
    return audio::ReadMono(path, info.sampleRate).samples;
}

inline double Rms(const std::vector<float>& signal) {
    double sum = 0;
    for (float v : signal)
        sum += double(v) * v;
    return signal.empty() ? 0 : std::sqrt(sum / double(signal.size()));
}

// RMS of (signal - reference) relative to the reference's RMS, at the best shift of the signal
// within ±maxLag samples; the ends (edge effects of both resamplers) are left out.
inline double RelativeRmsError(const std::vector<float>& signal,
                               const std::vector<float>& reference, int maxLag) {
    const long edge = 64 + maxLag;
    const long n = static_cast<long>(std::min(signal.size(), reference.size()));
    double referenceEnergy = 0;
    for (long i = edge; i < n - edge; ++i)
        referenceEnergy += double(reference[i]) * reference[i];
    double best = 1e9;
    for (int lag = -maxLag; lag <= maxLag; ++lag) {
        double error = 0;
        for (long i = edge; i < n - edge; ++i) {
            const double d = double(signal[i + lag]) - reference[i];
            error += d * d;
        }
        best = std::min(best, std::sqrt(error / std::max(referenceEnergy, 1e-12)));
    }
    return best;
}

}  // namespace pellrun::testing
