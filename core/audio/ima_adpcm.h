// IMA ADPCM in the WAV block layout the module plays: mono, 256-byte blocks, each a 4-byte header
// (first sample, step index) followed by 504 samples in 4-bit codes, low nibble first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace pellrun::audio {

inline constexpr std::size_t kImaBlockAlign = 256;
inline constexpr std::size_t kImaSamplesPerBlock = 505;  // the header's sample + 2 per data byte

// How far around the step index the last block ended on each block's starting index is searched:
// the start that decodes closest to the samples is kept.
inline constexpr int kImaStartIndexReach = 3;

// Encodes a stream of samples block by block; the step size carries from one block into the next.
class ImaAdpcmEncoder {
  public:
    explicit ImaAdpcmEncoder(int startIndexReach = kImaStartIndexReach)
        : startIndexReach_(startIndexReach) {}

    // Appends every block `samples` completes; the samples left over wait for the next call.
    void Push(std::span<const std::int16_t> samples, std::vector<std::uint8_t>& out);
    // Appends the last block, filled up by repeating its last sample (nothing when none is left).
    void Finish(std::vector<std::uint8_t>& out);

  private:
    void EncodeBlock(std::vector<std::uint8_t>& out);

    std::vector<std::int16_t> pending_;
    int index_ = 0;
    int startIndexReach_;
};

// Blocks holding `samples`; the last block is filled up to its full size by repeating the last
// sample, so every block is 256 bytes (the true count goes into the file's "fact" chunk).
std::vector<std::uint8_t> EncodeImaAdpcm(std::span<const std::int16_t> samples,
                                         int startIndexReach = kImaStartIndexReach);

// The first `sampleCount` samples that `blocks` decode to (fewer if the blocks hold fewer).
std::vector<std::int16_t> DecodeImaAdpcm(std::span<const std::uint8_t> blocks,
                                         std::size_t sampleCount);

}  // namespace pellrun::audio
