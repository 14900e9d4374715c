// Turns mono audio (floats in [-1, 1]) at the recording's own rate into the bytes of a WAV file in
// one of the formats the module plays: canonical PCM headers, or IMA ADPCM with a "fact" chunk.
// The encoder works block by block, so a recording of any length is made in the same memory.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/audio/ima_adpcm.h"

namespace pellrun::audio {

// The format codes of core/download/recording_reader.h, by the names the command line uses:
// "11025/8", "11025/16", "22050/16", "adpcm".
std::optional<int> ParseFormatName(std::string_view name);
std::string FormatName(int formatCode);
int SampleRateOf(int formatCode);

// Scales so that the loudest sample reaches -1 dBFS; silence stays silent.
void Normalize(std::span<float> mono);
// The gain that brings a peak of `peak` to -1 dBFS (1 for silence).
float NormalizingGain(float peak);

// Rounds to `bits`-bit signed samples with triangular (TPDF) dither of one step peak, clipping at
// full scale. The dither sequence is fixed, so the same input always gives the same file.
std::vector<std::int16_t> QuantizeWithDither(std::span<const float> mono, int bits);

// The audio bytes of one format from mono blocks: dithered and quantized (the dither runs on from
// block to block), ADPCM blocks as they fill.
class RecordingEncoder {
  public:
    // `gain` scales every sample first (normalisation).
    explicit RecordingEncoder(int formatCode, float gain = 1.0f);
    // Appends the bytes `mono` gives (ADPCM: the blocks it completes) to `out`.
    void Push(std::span<const float> mono, std::vector<std::uint8_t>& out);
    // Appends what is still held (ADPCM: the last block, filled up).
    void Finish(std::vector<std::uint8_t>& out);
    std::uint64_t SampleCount() const { return samples_; }

  private:
    int formatCode_;
    float gain_;
    std::uint32_t noise_ = 0x9E3779B9u;  // the dither generator's state
    std::uint64_t samples_ = 0;
    std::vector<std::int16_t> quantized_;
    ImaAdpcmEncoder adpcm_;
};

// The WAV header that goes before `dataLength` audio bytes holding `sampleCount` samples; an odd
// `dataLength` needs one pad byte after the audio.
std::vector<std::uint8_t> RecordingHeader(int formatCode, std::uint32_t dataLength,
                                          std::uint64_t sampleCount);

struct EncodedRecording {
    std::vector<std::uint8_t> file;  // the whole WAV file
    std::uint32_t dataLength = 0;    // bytes of its "data" chunk
};

EncodedRecording EncodeRecording(int formatCode, std::span<const float> mono);

}  // namespace pellrun::audio
