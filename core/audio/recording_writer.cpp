/*
 * Scales, dithers and quantizes mono float audio, then packs it as 8-bit, 16-bit or ADPCM bytes
 * and puts a WAV header in front. RecordingEncoder carries the dither state, the sample count and
 * unfinished ADPCM samples from one Push to the next, so cutting the input into different blocks
 * does not change the output. Finish must follow the last Push, and the header comes after both
 * because it needs the final byte and sample counts. EncodeRecording runs that whole order in
 * memory.
 */
#include "core/audio/recording_writer.h"

#include <algorithm>
#include <cmath>

#include "core/audio/ima_adpcm.h"
#include "core/download/recording_reader.h"
#include "core/download/wav_writer.h"

namespace pellrun::audio {

namespace {

constexpr float kNormalizedPeak = 0.891251f;  // -1 dBFS

struct FormatNameEntry {
    int formatCode;
    const char* name;
};
constexpr FormatNameEntry kFormatNames[] = {{kFormat11k8Bit, "11025/8"},
                                            {kFormat11k16Bit, "11025/16"},
                                            {kFormat22k16Bit, "22050/16"},
                                            {kFormat11k4Bit, "adpcm"}};

// One dithered sample: `noise` is a small fixed generator (reproducible output, no global state);
// the sum of two of its uniform values in [-0.5, 0.5) is triangular over (-1, 1).
std::int16_t Quantize(float sample, float scale, std::uint32_t& noise) {
    // Xorshift step on the caller's state. A state of 0 would stay 0 for good, so the seed must
    // not be 0.
    auto uniform = [&noise] {
        noise ^= noise << 13;
        noise ^= noise >> 17;
        noise ^= noise << 5;
        return static_cast<float>(noise) * (1.0f / 4294967296.0f) - 0.5f;
    };
    const float dither = uniform() + uniform();
    // Floor after adding 0.5 rounds to the nearest step: 0.5 at scale 32768 with dither 0.7 gives
    // floor(16385.2) = 16385.
    const float value = std::floor(sample * scale + dither + 0.5f);
    // Clamped before the cast, since a sample of 1.0 lands on `scale` itself, one above the
    // largest value: 128 becomes 127 for 8 bits.
    return static_cast<std::int16_t>(std::clamp(value, -scale, scale - 1));
}

constexpr std::uint32_t kDitherSeed = 0x9E3779B9u;

// Overwrites four existing bytes, lowest first; `at` + 4 must not pass the end.
void Put32At(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

}  // namespace

std::optional<int> ParseFormatName(std::string_view name) {
    for (const FormatNameEntry& entry : kFormatNames)
        if (name == entry.name) return entry.formatCode;
    return std::nullopt;
}

std::string FormatName(int formatCode) {
    for (const FormatNameEntry& entry : kFormatNames)
        if (formatCode == entry.formatCode) return entry.name;
    return "?";
}

// Every code other than the 22050 one gives 11025, unknown codes included.
int SampleRateOf(int formatCode) {
    return formatCode == kFormat22k16Bit ? 22050 : 11025;
}

// Two passes, because the gain depends on the peak of the whole span. A peak of 0.5 gives a gain
// of about 1.78.
void Normalize(std::span<float> mono) {
    float peak = 0;
    for (float sample : mono)
        peak = std::max(peak, std::fabs(sample));
    const float gain = NormalizingGain(peak);
    for (float& sample : mono)
        sample *= gain;
}

float NormalizingGain(float peak) {
    return peak > 0 ? kNormalizedPeak / peak : 1.0f;
}

// `bits` may be at most 16 to fit the result type; 8 gives scale 128 and values from -128 to 127.
// The dither restarts from the seed on each call.
std::vector<std::int16_t> QuantizeWithDither(std::span<const float> mono, int bits) {
    const float scale = static_cast<float>(1 << (bits - 1));
    std::uint32_t noise = kDitherSeed;
    std::vector<std::int16_t> out;
    out.reserve(mono.size());
    for (float sample : mono)
        out.push_back(Quantize(sample, scale, noise));
    return out;
}

RecordingEncoder::RecordingEncoder(int formatCode, float gain)
    : formatCode_(formatCode), gain_(gain), noise_(kDitherSeed) {}

void RecordingEncoder::Push(std::span<const float> mono, std::vector<std::uint8_t>& out) {
    const float scale = formatCode_ == kFormat11k8Bit ? 128.0f : 32768.0f;
    samples_ += mono.size();
    if (formatCode_ == kFormat11k8Bit) {
        // Adding 128 moves -128..127 to 0..255, so silence sits at 128.
        for (float sample : mono)  // 8-bit WAV is unsigned
            out.push_back(static_cast<std::uint8_t>(Quantize(sample * gain_, scale, noise_) + 128));
        return;
    }
    quantized_.clear();
    for (float sample : mono)
        quantized_.push_back(Quantize(sample * gain_, scale, noise_));
    // ADPCM starts from 16-bit samples, and `out` may not grow at all when no block is completed.
    if (formatCode_ == kFormat11k4Bit) {
        adpcm_.Push(quantized_, out);
        return;
    }
    for (std::int16_t sample : quantized_) {  // little-endian
        const auto value = static_cast<std::uint16_t>(sample);
        out.push_back(static_cast<std::uint8_t>(value));
        out.push_back(static_cast<std::uint8_t>(value >> 8));
    }
}

void RecordingEncoder::Finish(std::vector<std::uint8_t>& out) {
    if (formatCode_ == kFormat11k4Bit) adpcm_.Finish(out);
}

std::vector<std::uint8_t> RecordingHeader(int formatCode, std::uint32_t dataLength,
                                          std::uint64_t sampleCount) {
    std::vector<std::uint8_t> header = WavFileBytes(formatCode, {}, sampleCount);
    if (header.size() < 12) return {};
    // The RIFF size leaves out its own first 8 bytes but counts the pad byte: a 44-byte header
    // with 5 audio bytes gives 36 + 5 + 1 = 42.
    Put32At(header, 4,
            static_cast<std::uint32_t>(header.size() - 8 + dataLength + (dataLength & 1)));
    Put32At(header, header.size() - 4, dataLength);  // the "data" chunk's size ends the header
    return header;
}

EncodedRecording EncodeRecording(int formatCode, std::span<const float> mono) {
    RecordingEncoder encoder(formatCode);
    std::vector<std::uint8_t> data;
    encoder.Push(mono, data);
    // Must come before the length is taken, as it can still add an ADPCM block.
    encoder.Finish(data);
    EncodedRecording recording;
    recording.dataLength = static_cast<std::uint32_t>(data.size());
    recording.file = RecordingHeader(formatCode, recording.dataLength, encoder.SampleCount());
    recording.file.insert(recording.file.end(), data.begin(), data.end());
    if (data.size() % 2 != 0) recording.file.push_back(0);
    return recording;
}

}  // namespace pellrun::audio
