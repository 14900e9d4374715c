#include "core/audio/audio_source.h"

#include <sndfile.h>
#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <vector>

namespace pellrun::audio {

namespace {

constexpr std::int64_t kBlockFrames = 8192;
// libsoxr's 20-bit quality (far below what 16-bit output can show), its pass band widened to 95 %
// of the lower Nyquist frequency: flat up to there, nothing folded back from above it.
constexpr double kPassbandEnd = 0.95;

struct SndfileCloser {
    void operator()(SNDFILE* file) const { sf_close(file); }
};
using SndfileHandle = std::unique_ptr<SNDFILE, SndfileCloser>;

// A path's native characters are wchar_t on Windows, so the wide call takes names outside the ANSI
// code page as they are.
SndfileHandle OpenSndfile(const std::filesystem::path& source, SF_INFO& info) {
#ifdef _WIN32
    return SndfileHandle(sf_wchar_open(source.c_str(), SFM_READ, &info));
#else
    return SndfileHandle(sf_open(source.c_str(), SFM_READ, &info));
#endif
}

struct FormatText {
    int format;
    const char* text;
};

constexpr FormatText kContainers[] = {
    {SF_FORMAT_WAV, "WAV"},   {SF_FORMAT_WAVEX, "WAV"}, {SF_FORMAT_RF64, "WAV"},
    {SF_FORMAT_W64, "W64"},   {SF_FORMAT_FLAC, "FLAC"}, {SF_FORMAT_OGG, "Ogg"},
    {SF_FORMAT_MPEG, "MPEG"}, {SF_FORMAT_AIFF, "AIFF"}, {SF_FORMAT_CAF, "CAF"},
    {SF_FORMAT_AU, "AU"},
};

constexpr FormatText kEncodings[] = {
    {SF_FORMAT_PCM_S8, "8 位 PCM"},
    {SF_FORMAT_PCM_U8, "8 位 PCM"},
    {SF_FORMAT_PCM_16, "16 位 PCM"},
    {SF_FORMAT_PCM_24, "24 位 PCM"},
    {SF_FORMAT_PCM_32, "32 位 PCM"},
    {SF_FORMAT_FLOAT, "32 位浮点"},
    {SF_FORMAT_DOUBLE, "64 位浮点"},
    {SF_FORMAT_ULAW, "μ-law"},
    {SF_FORMAT_ALAW, "A-law"},
    {SF_FORMAT_IMA_ADPCM, "IMA ADPCM"},
    {SF_FORMAT_MS_ADPCM, "MS ADPCM"},
    {SF_FORMAT_VORBIS, "Vorbis"},
    {SF_FORMAT_OPUS, "Opus"},
    {SF_FORMAT_MPEG_LAYER_I, "Layer I"},
    {SF_FORMAT_MPEG_LAYER_II, "Layer II"},
    {SF_FORMAT_MPEG_LAYER_III, "Layer III"},
};

// Our own short name of a format, else libsndfile's.
std::string FormatName(std::span<const FormatText> names, int format) {
    for (const FormatText& name : names)
        if (name.format == format) return name.text;
    SF_FORMAT_INFO formatInfo{};
    formatInfo.format = format;
    // sf_command returns 0 on success here and fills in the name. Below, a name of the form "X
    // (Y)" is cut to "X".
    if (sf_command(nullptr, SFC_GET_FORMAT_INFO, &formatInfo, sizeof formatInfo) != 0 ||
        !formatInfo.name)
        return "";
    std::string text = formatInfo.name;
    if (const auto paren = text.find(" ("); paren != std::string::npos) text.resize(paren);
    return text;
}

// The two masks split container and encoding and drop the byte-order bits. A 16-bit stereo WAV at
// 44100 Hz becomes "WAV 16 位 PCM，44100 Hz 立体声".
std::string Describe(const SF_INFO& info) {
    std::string text = FormatName(kContainers, info.format & SF_FORMAT_TYPEMASK);
    const std::string encoding = FormatName(kEncodings, info.format & SF_FORMAT_SUBMASK);
    if (!encoding.empty()) text += " " + encoding;
    const std::string layout = info.channels == 1   ? "单声道"
                               : info.channels == 2 ? "立体声"
                                                    : std::to_string(info.channels) + " 声道";
    return text + "，" + std::to_string(info.samplerate) + " Hz " + layout;
}

SourceInfo InfoOf(const SF_INFO& info) {
    // An MP3's length is an estimate, and a stream whose length is unknown says SF_COUNT_MAX.
    const bool exact =
        (info.format & SF_FORMAT_TYPEMASK) != SF_FORMAT_MPEG && info.frames < SF_COUNT_MAX;
    return {true, "", Describe(info), info.samplerate, info.channels, info.frames, exact};
}

class SndfileDecoder final : public AudioDecoder {
  public:
    SndfileDecoder(SndfileHandle file, const SF_INFO& info)
        : file_(std::move(file)), rate_(info.samplerate), channels_(info.channels) {}

    int SampleRate() const override { return rate_; }
    int Channels() const override { return channels_; }
    // Counts are in frames, so the buffer must hold frames * Channels() floats.
    std::int64_t Read(float* interleaved, std::int64_t frames) override {
        return sf_readf_float(file_.get(), interleaved, frames);
    }
    std::string Error() const override {
        return sf_error(file_.get()) == SF_ERR_NO_ERROR ? "" : sf_strerror(file_.get());
    }

  private:
    SndfileHandle file_;
    int rate_, channels_;
};

}  // namespace

SourceInfo ProbeSource(const std::filesystem::path& source) {
    SourceInfo info;
    // The returned decoder is dropped at once, which closes the file; only `info` is kept.
    OpenDecoder(source, info);
    return info;
}

namespace {

// An MP3 from an encoder that writes a Xing or Info tag in its first frame states its frame
// count there, so its length is known, not estimated.
bool MpegStatesItsLength(const std::filesystem::path& source) {
    std::ifstream file(source, std::ios::binary);
    std::vector<unsigned char> head(16384);
    file.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<std::size_t>(file.gcount()));
    std::size_t at = 0;
    if (head.size() >= 10 && head[0] == 'I' && head[1] == 'D' && head[2] == '3') {
        const std::size_t size = (std::size_t(head[6] & 0x7F) << 21) |
                                 (std::size_t(head[7] & 0x7F) << 14) |
                                 (std::size_t(head[8] & 0x7F) << 7) | std::size_t(head[9] & 0x7F);
        at = 10 + size + ((head[5] & 0x10) ? 10 : 0);
    }
    while (at + 1 < head.size() && !(head[at] == 0xFF && (head[at + 1] & 0xE0) == 0xE0))
        ++at;
    for (std::size_t tag = at + 4; tag + 8 <= head.size() && tag < at + 64; ++tag) {
        const bool named =
            std::equal(head.begin() + static_cast<std::ptrdiff_t>(tag),
                       head.begin() + static_cast<std::ptrdiff_t>(tag + 4), "Xing") ||
            std::equal(head.begin() + static_cast<std::ptrdiff_t>(tag),
                       head.begin() + static_cast<std::ptrdiff_t>(tag + 4), "Info");
        if (named) return (head[tag + 7] & 0x01) != 0;  // the frame count is present
    }
    return false;
}

}  // namespace

std::unique_ptr<AudioDecoder> OpenDecoder(const std::filesystem::path& source, SourceInfo& info) {
    SF_INFO sfInfo{};
    SndfileHandle file = OpenSndfile(source, sfInfo);
    if (!file || sfInfo.channels <= 0 || sfInfo.samplerate <= 0) {
        info = SourceInfo{};
        info.reason = file ? "no channels or no sample rate" : sf_strerror(nullptr);
        return nullptr;
    }
    info = InfoOf(sfInfo);
    if ((sfInfo.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG && sfInfo.frames < SF_COUNT_MAX) {
        info.framesExact = MpegStatesItsLength(source);
        info.framesEstimated = !info.framesExact;
    }
    return std::make_unique<SndfileDecoder>(std::move(file), sfInfo);
}

// Keeps only a reference to the decoder, which must outlive the stream.
MonoStream::MonoStream(AudioDecoder& decoder, int sampleRate)
    : decoder_(decoder), sampleRate_(sampleRate) {
    interleaved_.resize(static_cast<std::size_t>(kBlockFrames * decoder.Channels()));
    mono_.resize(static_cast<std::size_t>(kBlockFrames));
    // At equal rates no resampler is created, and Resample passes the blocks through.
    if (decoder.SampleRate() == sampleRate) return;
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    quality.passband_end = kPassbandEnd;
    const soxr_runtime_spec_t oneThread = soxr_runtime_spec(1);  // conversions run beside others
    soxr_error_t error = nullptr;
    // One channel, because the mix-down comes before the resampling.
    resampler_ =
        soxr_create(decoder.SampleRate(), sampleRate, 1, &error, &io, &quality, &oneThread);
    if (error) {
        resamplerError_ = error;
        soxr_delete(resampler_);
        resampler_ = nullptr;
    }
}

MonoStream::~MonoStream() {
    soxr_delete(resampler_);
}

std::string MonoStream::Error() const {
    return resamplerError_.empty() ? decoder_.Error() : resamplerError_;
}

// Reads a block and mixes it down into mono_; false when the source gave nothing more.
bool MonoStream::ReadSourceBlock() {
    const std::int64_t got = decoder_.Read(interleaved_.data(), kBlockFrames);
    // A source whose length is an exact multiple of the block ends here, with an empty last block
    // that still lets Resample flush.
    if (got <= 0) {
        mono_.clear();
        return false;
    }
    const auto channels = static_cast<std::size_t>(decoder_.Channels());
    mono_.resize(static_cast<std::size_t>(got));
    for (std::size_t frame = 0; frame < mono_.size(); ++frame) {
        float sum = 0;
        for (std::size_t c = 0; c < channels; ++c)
            sum += interleaved_[frame * channels + c];
        // Averaging instead of summing keeps the mix within the channels' range: 0.5 and -0.1 give
        // 0.2.
        mono_[frame] = sum / static_cast<float>(channels);
    }
    framesRead_ += got;
    // A short block is taken as the last, though its samples still count: 20000 frames arrive as
    // 8192, 8192 and 3616, and the third returns false.
    return got == kBlockFrames;
}

// The span points into out_, so it is valid only until the next call.
std::span<const float> MonoStream::Next() {
    if (finished_ || !resamplerError_.empty()) return {};
    while (!sourceEnded_) {
        sourceEnded_ = !ReadSourceBlock();
        // A decoding error ends the stream, and the block just read is not delivered.
        if (!decoder_.Error().empty()) {
            finished_ = true;
            return {};
        }
        const std::span<const float> block = Resample(mono_.data(), mono_.size(), sourceEnded_);
        // The resampler may hold back its first input and give nothing yet. Reading goes on then,
        // as an empty block would look like the end to the caller.
        if (!block.empty() || sourceEnded_) {
            finished_ = sourceEnded_;
            return block;
        }
    }
    finished_ = true;
    return {};
}

std::span<const float> MonoStream::Resample(const float* in, std::size_t count, bool last) {
    if (!resampler_) {
        out_.assign(in, in + count);
        return Trimmed(out_.size(), last);
    }
    out_.clear();
    std::size_t produced = 0;
    const double ratio = double(sampleRate_) / double(decoder_.SampleRate());
    // Room for a whole converted block and some of what was held back: 48000 to 24000 Hz gives
    // 4096 + 1024 = 5120 samples. If that is not enough, the loop adds as much again.
    const auto room = static_cast<std::size_t>(double(kBlockFrames) * ratio) + 1024;
    for (;;) {
        out_.resize(produced + room);
        std::size_t used = 0, made = 0;
        // No input (a null pointer) tells the resampler the source has ended: it gives its tail.
        const bool flush = count == 0 && last;
        const soxr_error_t error = soxr_process(resampler_, flush ? nullptr : in, count, &used,
                                                out_.data() + produced, room, &made);
        if (error) {
            resamplerError_ = error;
            return {};
        }
        produced += made;
        in += used;
        count -= used;
        // An ordinary block is done once its input is used up. The last one needs further rounds
        // without input until the resampler gives nothing more.
        if (count == 0 && (!last || (flush && made == 0))) break;
    }
    return Trimmed(produced, last);
}

// The resampler's tail may be a sample short or long: the whole keeps the source's duration.
std::span<const float> MonoStream::Trimmed(std::size_t produced, bool last) {
    out_.resize(produced);
    if (last) {
        // 20000 frames from 44100 to 16000 Hz make 7256 samples; with 7000 given before, the last
        // block is cut or filled with silence to 256. At equal rates it keeps its size.
        const std::int64_t total =
            std::llround(double(framesRead_) * sampleRate_ / double(decoder_.SampleRate()));
        out_.resize(static_cast<std::size_t>(std::max<std::int64_t>(0, total - samplesGiven_)),
                    0.0f);
    }
    // Counted after the trimming, so that the total above sees only earlier blocks.
    samplesGiven_ += static_cast<std::int64_t>(out_.size());
    return out_;
}

MonoAudio ReadMono(const std::filesystem::path& source, int sampleRate) {
    MonoAudio audio;
    const std::unique_ptr<AudioDecoder> decoder = OpenDecoder(source, audio.info);
    if (!decoder) return audio;
    MonoStream stream(*decoder, sampleRate);
    for (std::span<const float> block = stream.Next(); !block.empty(); block = stream.Next())
        audio.samples.insert(audio.samples.end(), block.begin(), block.end());
    if (const std::string error = stream.Error(); !error.empty()) {
        // Samples decoded before the error stay in the result, so callers have to look at
        // `readable`.
        audio.info.readable = false;
        audio.info.reason = error;
    }
    // Replaces the count from the file's header with the frames really decoded.
    audio.info.frames = stream.SourceFramesRead();
    return audio;
}

}  // namespace pellrun::audio
