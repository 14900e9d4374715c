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

// A small fixed generator: reproducible output, no global state.
class DitherNoise {
  public:
    // Sum of two independent uniform values in [-0.5, 0.5): triangular over (-1, 1).
    float Next() { return Uniform() + Uniform(); }

  private:
    float Uniform() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return static_cast<float>(state_) * (1.0f / 4294967296.0f) - 0.5f;
    }
    std::uint32_t state_ = 0x9E3779B9u;
};

std::vector<std::uint8_t> SampleBytes(int formatCode, std::span<const float> mono) {
    std::vector<std::uint8_t> bytes;
    if (formatCode == kFormat11k8Bit) {
        for (std::int16_t sample : QuantizeWithDither(mono, 8))
            bytes.push_back(static_cast<std::uint8_t>(sample + 128));  // 8-bit WAV is unsigned
        return bytes;
    }
    const std::vector<std::int16_t> samples = QuantizeWithDither(mono, 16);
    if (formatCode == kFormat11k4Bit) return EncodeImaAdpcm(samples);
    bytes.reserve(samples.size() * 2);
    for (std::int16_t sample : samples) {  // little-endian
        const auto value = static_cast<std::uint16_t>(sample);
        bytes.push_back(static_cast<std::uint8_t>(value));
        bytes.push_back(static_cast<std::uint8_t>(value >> 8));
    }
    return bytes;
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

int SampleRateOf(int formatCode) {
    return formatCode == kFormat22k16Bit ? 22050 : 11025;
}

void Normalize(std::span<float> mono) {
    float peak = 0;
    for (float sample : mono)
        peak = std::max(peak, std::fabs(sample));
    if (peak <= 0) return;
    const float gain = kNormalizedPeak / peak;
    for (float& sample : mono)
        sample *= gain;
}

std::vector<std::int16_t> QuantizeWithDither(std::span<const float> mono, int bits) {
    const float scale = static_cast<float>(1 << (bits - 1));
    DitherNoise noise;
    std::vector<std::int16_t> out;
    out.reserve(mono.size());
    for (float sample : mono) {
        const float value = std::floor(sample * scale + noise.Next() + 0.5f);
        out.push_back(static_cast<std::int16_t>(std::clamp(value, -scale, scale - 1)));
    }
    return out;
}

EncodedRecording EncodeRecording(int formatCode, std::span<const float> mono) {
    const std::vector<std::uint8_t> data = SampleBytes(formatCode, mono);
    EncodedRecording recording;
    recording.dataLength = static_cast<std::uint32_t>(data.size());
    recording.file = WavFileBytes(formatCode, data, mono.size());
    return recording;
}

}  // namespace pellrun::audio
