#include "core/audio/ima_adpcm.h"

#include <algorithm>
#include <array>

namespace pellrun::audio {

namespace {

constexpr std::array<int, 89> kStepSizes = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,   21,    23,
    25,    28,    31,    34,    37,    41,    45,    50,    55,    60,    66,   73,    80,
    88,    97,    107,   118,   130,   143,   157,   173,   190,   209,   230,  253,   279,
    307,   337,   371,   408,   449,   494,   544,   598,   658,   724,   796,  876,   963,
    1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,  2272,  2499,  2749, 3024,  3327,
    3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,  9493, 10442, 11487,
    12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};

// The two halves are equal because bit 3 of a code is only its sign. Small differences shrink the
// step, large ones widen it.
constexpr std::array<int, 16> kIndexSteps = {-1, -1, -1, -1, 2, 4, 6, 8,
                                             -1, -1, -1, -1, 2, 4, 6, 8};

// The decoder's state; the encoder runs the same state so both stay in step.
struct Channel {
    int predictor = 0;
    int index = 0;

    // Applies one 4-bit code and returns the sample it stands for.
    int Apply(int code) {
        const int step = kStepSizes[static_cast<std::size_t>(index)];
        int difference = step >> 3;
        if (code & 4) difference += step;
        if (code & 2) difference += step >> 1;
        if (code & 1) difference += step >> 2;
        predictor += (code & 8) ? -difference : difference;
        predictor = std::clamp(predictor, -32768, 32767);
        // The clamp keeps the index within the 89 entries of kStepSizes.
        index = std::clamp(index + kIndexSteps[static_cast<std::size_t>(code)], 0, 88);
        return predictor;
    }

    // The code for `sample`: each interval of step/4 maps to the decoded value at its middle.
    int Encode(int sample) {
        // With index 0 (step 7) and predictor 0, sample 10 sets 4 and leaves 3, then sets 2 and
        // leaves 0: code 6. Apply moves the predictor to 7 + 3 = 10 and the index to 6. A larger
        // difference than the code can hold ends as 7 plus the sign bit.
        const int step = kStepSizes[static_cast<std::size_t>(index)];
        int difference = sample - predictor;
        int code = 0;
        if (difference < 0) {
            code = 8;
            difference = -difference;
        }
        if (difference >= step) {
            code |= 4;
            difference -= step;
        }
        if (difference >= step >> 1) {
            code |= 2;
            difference -= step >> 1;
        }
        if (difference >= step >> 2) code |= 1;
        // Follows the decoded value, not the true sample, so rounding errors do not pile up.
        Apply(code);
        return code;
    }
};

std::int16_t Sample16(const std::uint8_t* p) {
    return static_cast<std::int16_t>(p[0] | (p[1] << 8));
}

}  // namespace

void ImaAdpcmEncoder::Push(std::span<const std::int16_t> samples, std::vector<std::uint8_t>& out) {
    for (std::int16_t sample : samples) {
        pending_.push_back(sample);
        if (pending_.size() == kImaSamplesPerBlock) {
            EncodeBlock(out);
            pending_.clear();
        }
    }
}

void ImaAdpcmEncoder::Finish(std::vector<std::uint8_t>& out) {
    if (pending_.empty()) return;
    // Repeating the last sample avoids a jump in the tail; sampleCount lets DecodeImaAdpcm leave
    // the padding out.
    pending_.resize(kImaSamplesPerBlock, pending_.back());
    EncodeBlock(out);
    pending_.clear();
}

namespace {

constexpr std::size_t kBlockDataBytes = kImaBlockAlign - 4;

struct EncodedBlock {
    std::array<std::uint8_t, kBlockDataBytes> data{};
    std::int64_t squaredError = 0;
    int startIndex = 0;
    int endIndex = 0;
};

// The block's codes from `startIndex` on, with the squared error of what they decode to.
EncodedBlock EncodeFrom(std::span<const std::int16_t> samples, int startIndex) {
    EncodedBlock block;
    block.startIndex = startIndex;
    Channel channel{samples[0], startIndex};
    for (std::size_t i = 1, byte = 0; i < kImaSamplesPerBlock; i += 2, ++byte) {
        const int low = channel.Encode(samples[i]);
        const std::int64_t lowError = samples[i] - channel.predictor;
        const int high = channel.Encode(samples[i + 1]);
        const std::int64_t highError = samples[i + 1] - channel.predictor;
        block.squaredError += lowError * lowError + highError * highError;
        block.data[byte] = static_cast<std::uint8_t>(low | (high << 4));
    }
    block.endIndex = channel.index;
    return block;
}

}  // namespace

void ImaAdpcmEncoder::EncodeBlock(std::vector<std::uint8_t>& out) {
    EncodedBlock best = EncodeFrom(pending_, index_);
    for (int start = std::max(0, index_ - startIndexReach_);
         start <= std::min(88, index_ + startIndexReach_); ++start) {
        if (start == index_) continue;
        EncodedBlock tried = EncodeFrom(pending_, start);
        if (tried.squaredError < best.squaredError) best = tried;
    }
    const int first = pending_[0];
    out.push_back(static_cast<std::uint8_t>(first & 0xFF));
    out.push_back(static_cast<std::uint8_t>((first >> 8) & 0xFF));
    out.push_back(static_cast<std::uint8_t>(best.startIndex));
    out.push_back(0);
    out.insert(out.end(), best.data.begin(), best.data.end());
    index_ = best.endIndex;
}

std::vector<std::uint8_t> EncodeImaAdpcm(std::span<const std::int16_t> samples,
                                         int startIndexReach) {
    std::vector<std::uint8_t> out;
    out.reserve((samples.size() + kImaSamplesPerBlock - 1) / kImaSamplesPerBlock * kImaBlockAlign);
    ImaAdpcmEncoder encoder(startIndexReach);
    encoder.Push(samples, out);
    encoder.Finish(out);
    return out;
}

std::vector<std::int16_t> DecodeImaAdpcm(std::span<const std::uint8_t> blocks,
                                         std::size_t sampleCount) {
    std::vector<std::int16_t> out;
    out.reserve(sampleCount);
    // An incomplete block at the end is ignored, so fewer than sampleCount samples may come back.
    for (std::size_t offset = 0;
         offset + kImaBlockAlign <= blocks.size() && out.size() < sampleCount;
         offset += kImaBlockAlign) {
        const std::uint8_t* block = blocks.data() + offset;
        // The min keeps an index byte above 88 from reading past the step table.
        Channel channel{Sample16(block), std::min<int>(block[2], 88)};
        out.push_back(static_cast<std::int16_t>(channel.predictor));
        for (std::size_t i = 4; i < kImaBlockAlign && out.size() < sampleCount; ++i) {
            out.push_back(static_cast<std::int16_t>(channel.Apply(block[i] & 0x0F)));
            if (out.size() < sampleCount)
                out.push_back(static_cast<std::int16_t>(channel.Apply(block[i] >> 4)));
        }
    }
    return out;
}

}  // namespace pellrun::audio
