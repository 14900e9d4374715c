// Turns mono audio (floats in [-1, 1]) at the recording's own rate into the bytes of a WAV file in
// one of the formats the module plays: canonical PCM headers, or IMA ADPCM with a "fact" chunk.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pellrun::audio {

// The format codes of core/download/recording_reader.h, by the names the command line uses:
// "11025/8", "11025/16", "22050/16", "adpcm".
std::optional<int> ParseFormatName(std::string_view name);
std::string FormatName(int formatCode);
int SampleRateOf(int formatCode);

// Scales so that the loudest sample reaches -1 dBFS; silence stays silent.
void Normalize(std::span<float> mono);

// Rounds to `bits`-bit signed samples with triangular (TPDF) dither of one step peak, clipping at
// full scale. The dither sequence is fixed, so the same input always gives the same file.
std::vector<std::int16_t> QuantizeWithDither(std::span<const float> mono, int bits);

struct EncodedRecording {
    std::vector<std::uint8_t> file;  // the whole WAV file
    std::uint32_t dataLength = 0;    // bytes of its "data" chunk
};

EncodedRecording EncodeRecording(int formatCode, std::span<const float> mono);

}  // namespace pellrun::audio
