// Reading any audio file libsndfile understands (WAV of every kind, FLAC, Ogg Vorbis, MP3, AIFF,
// ...) as mono at a chosen sample rate.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace pellrun::audio {

struct SourceInfo {
    bool readable = false;
    std::string reason;       // why not, as the decoder tells it
    std::string description;  // e.g. "WAV Signed 16 bit PCM, 44100 Hz stereo"
    int sampleRate = 0;
    int channels = 0;
    std::int64_t frames = 0;
};

SourceInfo ProbeSource(const std::filesystem::path& source);

struct MonoAudio {
    SourceInfo info;
    std::vector<float> samples;  // at the asked rate; length = source length at that rate, rounded
};

// Mixes every channel down to mono (their mean) and resamples with a band-limited sinc
// resampler. `progress` (may be empty) hears the fraction of the source read so far.
MonoAudio ReadMono(const std::filesystem::path& source, int sampleRate,
                   const std::function<void(double)>& progress = {});

}  // namespace pellrun::audio
