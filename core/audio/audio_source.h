// Reading any audio file libsndfile understands (WAV of every kind, FLAC, Ogg Vorbis, MP3, AIFF,
// ...) block by block, as mono at a chosen sample rate.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

struct soxr;  // libsoxr's resampler

namespace pellrun::audio {

struct SourceInfo {
    bool readable = false;
    std::string reason;       // why not, as the decoder tells it
    std::string description;  // e.g. "WAV 16 位 PCM，44100 Hz 立体声"
    int sampleRate = 0;
    int channels = 0;
    std::int64_t frames = 0;       // as the header announces it (an estimate for MP3)
    bool framesExact = false;      // the header states the length (not an MP3's estimate)
    bool framesEstimated = false;  // `frames` is an MP3's estimate from its size and bit rate
};

SourceInfo ProbeSource(const std::filesystem::path& source);

// A decoder handing out interleaved frames, a block at a time.
class AudioDecoder {
  public:
    virtual ~AudioDecoder() = default;
    virtual int SampleRate() const = 0;
    virtual int Channels() const = 0;
    // Reads up to `frames` frames into `interleaved` (room for frames × Channels() samples).
    // Fewer only at the end of the audio or on an error; then Error() tells which.
    virtual std::int64_t Read(float* interleaved, std::int64_t frames) = 0;
    // The decoder's reason when it failed; empty while all is well.
    virtual std::string Error() const = 0;
};

// The decoder of a file, or nullptr with `info.reason` telling why it cannot be read.
std::unique_ptr<AudioDecoder> OpenDecoder(const std::filesystem::path& source, SourceInfo& info);

// Mono at a chosen rate, block by block: mixes every channel down (their mean) and resamples
// with libsoxr. Memory stays the same however long the source is.
class MonoStream {
  public:
    MonoStream(AudioDecoder& decoder, int sampleRate);
    ~MonoStream();
    MonoStream(const MonoStream&) = delete;
    MonoStream& operator=(const MonoStream&) = delete;

    // The next block, empty once the source is used up (or the decoder failed: see Error()).
    // In all, as many samples as the source lasts at the chosen rate, rounded.
    std::span<const float> Next();
    std::int64_t SourceFramesRead() const { return framesRead_; }
    std::string Error() const;

  private:
    bool ReadSourceBlock();
    std::span<const float> Resample(const float* in, std::size_t count, bool last);
    std::span<const float> Trimmed(std::size_t produced, bool last);

    AudioDecoder& decoder_;
    int sampleRate_;
    ::soxr* resampler_ = nullptr;
    std::string resamplerError_;
    std::vector<float> interleaved_, mono_, out_;
    std::int64_t framesRead_ = 0, samplesGiven_ = 0;
    bool sourceEnded_ = false, finished_ = false;
};

struct MonoAudio {
    SourceInfo info;
    std::vector<float> samples;  // at the asked rate; length = source length at that rate, rounded
};

// The whole file as mono at `sampleRate`, in memory: for short files (tests, previews).
MonoAudio ReadMono(const std::filesystem::path& source, int sampleRate);

}  // namespace pellrun::audio
