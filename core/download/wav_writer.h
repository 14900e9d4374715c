// Writing a recording as read from a module back into a WAV file that any player plays and that
// a download accepts with the same format code and the same audio bytes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace pellrun {

// What a format code of the file table stands for.
struct RecordingFormat {
    int sampleRate = 0;
    int bitsPerSample = 0;  // 4 for IMA ADPCM
    bool adpcm = false;
};
std::optional<RecordingFormat> FormatForCode(int formatCode);

// IMA ADPCM blocks as written: 256 bytes, 505 samples each (4 header bytes with the first
// sample, then two samples a byte).
inline constexpr int kAdpcmBlockAlign = 256;
inline constexpr int kAdpcmSamplesPerBlock = 505;
// Samples in `bytes` of IMA ADPCM audio; a last partial block counts what it holds.
std::uint64_t AdpcmSampleCount(std::uint64_t bytes);

// The whole file: RIFF header, "fmt " (and "fact" for ADPCM), "data" with exactly `audio`,
// and the pad byte an odd data chunk needs. Empty for an unknown format code. The "fact" chunk
// counts `adpcmSamples` when given (an encoder that filled up its last block knows how many
// samples are real), else every sample the audio bytes hold.
std::vector<std::uint8_t> WavFileBytes(int formatCode, std::span<const std::uint8_t> audio,
                                       std::optional<std::uint64_t> adpcmSamples = std::nullopt);

// Writes the file through a temporary name, so a failure never leaves half a file behind.
// Empty on success, else what went wrong with the OS's reason.
std::string WriteWavFile(const std::filesystem::path& path, int formatCode,
                         std::span<const std::uint8_t> audio);

}  // namespace pellrun
