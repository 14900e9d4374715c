#include "core/audio/audio_source.h"

#include <samplerate.h>
#include <sndfile.h>

#include <cmath>
#include <memory>

namespace pellrun::audio {

namespace {

constexpr sf_count_t kReadFrames = 8192;

struct SndfileCloser {
    void operator()(SNDFILE* file) const { sf_close(file); }
};
using SndfileHandle = std::unique_ptr<SNDFILE, SndfileCloser>;

struct ResamplerDeleter {
    void operator()(SRC_STATE* state) const { src_delete(state); }
};
using ResamplerHandle = std::unique_ptr<SRC_STATE, ResamplerDeleter>;

SndfileHandle OpenSource(const std::filesystem::path& source, SF_INFO& info) {
#ifdef _WIN32
    return SndfileHandle(sf_wchar_open(source.c_str(), SFM_READ, &info));
#else
    return SndfileHandle(sf_open(source.c_str(), SFM_READ, &info));
#endif
}

std::string FormatInfoName(int command, int format) {
    SF_FORMAT_INFO formatInfo{};
    formatInfo.format = format;
    if (sf_command(nullptr, command, &formatInfo, sizeof formatInfo) != 0 || !formatInfo.name)
        return "";
    return formatInfo.name;
}

std::string Describe(const SF_INFO& info) {
    std::string container = FormatInfoName(SFC_GET_FORMAT_INFO, info.format & SF_FORMAT_TYPEMASK);
    if (const auto paren = container.find(" ("); paren != std::string::npos)
        container.resize(paren);  // "WAV (Microsoft)" -> "WAV"
    const std::string encoding =
        FormatInfoName(SFC_GET_FORMAT_INFO, info.format & SF_FORMAT_SUBMASK);
    std::string layout = info.channels == 1   ? "mono"
                         : info.channels == 2 ? "stereo"
                                              : std::to_string(info.channels) + " channels";
    std::string text = container;
    if (!encoding.empty()) text += " " + encoding;
    return text + ", " + std::to_string(info.samplerate) + " Hz " + layout;
}

SourceInfo InfoOf(const SF_INFO& info) {
    return {true, "", Describe(info), info.samplerate, info.channels, info.frames};
}

SourceInfo Unreadable() {
    SourceInfo info;
    info.reason = sf_strerror(nullptr);
    return info;
}

// Streams mono blocks through the resampler into `out`.
class Resampler {
  public:
    Resampler(int from, int to) : ratio_(double(to) / double(from)) {
        if (from == to) return;
        int error = 0;
        state_.reset(src_new(SRC_SINC_MEDIUM_QUALITY, 1, &error));
    }

    bool ok() const { return ratio_ == 1.0 || state_ != nullptr; }

    void Push(const float* in, long count, bool last, std::vector<float>& out) {
        if (!state_) {
            out.insert(out.end(), in, in + count);
            return;
        }
        SRC_DATA data{};
        data.src_ratio = ratio_;
        data.end_of_input = last ? 1 : 0;
        float buffer[4096];
        do {
            data.data_in = in;
            data.input_frames = count;
            data.data_out = buffer;
            data.output_frames = std::size(buffer);
            if (src_process(state_.get(), &data) != 0) return;
            out.insert(out.end(), buffer, buffer + data.output_frames_gen);
            in += data.input_frames_used;
            count -= data.input_frames_used;
        } while (count > 0 || (last && data.output_frames_gen > 0));
    }

  private:
    double ratio_;
    ResamplerHandle state_;
};

}  // namespace

SourceInfo ProbeSource(const std::filesystem::path& source) {
    SF_INFO info{};
    SndfileHandle file = OpenSource(source, info);
    return file ? InfoOf(info) : Unreadable();
}

MonoAudio ReadMono(const std::filesystem::path& source, int sampleRate,
                   const std::function<void(double)>& progress) {
    MonoAudio audio;
    SF_INFO info{};
    SndfileHandle file = OpenSource(source, info);
    if (!file) {
        audio.info = Unreadable();
        return audio;
    }
    audio.info = InfoOf(info);
    Resampler resampler(info.samplerate, sampleRate);
    if (!resampler.ok()) {
        audio.info.readable = false;
        audio.info.reason = "resampler could not start";
        return audio;
    }

    const auto channels = static_cast<std::size_t>(info.channels);
    std::vector<float> interleaved(static_cast<std::size_t>(kReadFrames) * channels);
    std::vector<float> mono(static_cast<std::size_t>(kReadFrames));
    std::int64_t framesRead = 0;
    for (;;) {
        const sf_count_t got = sf_readf_float(file.get(), interleaved.data(), kReadFrames);
        for (sf_count_t frame = 0; frame < got; ++frame) {
            float sum = 0;
            for (std::size_t c = 0; c < channels; ++c)
                sum += interleaved[static_cast<std::size_t>(frame) * channels + c];
            mono[static_cast<std::size_t>(frame)] = sum / static_cast<float>(channels);
        }
        framesRead += got;
        const bool last = got < kReadFrames;
        resampler.Push(mono.data(), static_cast<long>(got), last, audio.samples);
        if (progress && info.frames > 0)
            progress(std::min(1.0, double(framesRead) / double(info.frames)));
        if (last) break;
    }
    // The resampler's tail may be a sample short or long: keep the source's exact duration.
    audio.info.frames = framesRead;
    audio.samples.resize(static_cast<std::size_t>(
        std::llround(double(framesRead) * sampleRate / double(info.samplerate))));
    return audio;
}

}  // namespace pellrun::audio
