#include "core/audio/convert.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <optional>

#include "core/audio/recording_writer.h"
#include "core/download/folder_listing.h"
#include "core/download/layout_plan.h"
#include "core/download/name_order.h"
#include "core/download/recording_reader.h"

namespace pellrun::audio {

namespace fs = std::filesystem;

namespace {

// Less than this much sound is no recording: what a broken or empty file decodes to.
constexpr double kShortestSoundSeconds = 0.01;
// The share of an MP3's estimated length that must decode (the estimate is within a few frames for
// a constant bit rate; a variable one without a tag can stray, so the margin is wide).
constexpr double kShortestEstimatedShare = 0.8;
// The "data" chunk's size is 32 bits; the header and a pad byte come on top.
constexpr std::uint64_t kLongestData = std::numeric_limits<std::uint32_t>::max() - 64;

std::string OsReason() {
    return std::strerror(errno);
}

std::string Bracketed(const std::string& words) {
    return words.empty() ? "" : "（" + words + "）";
}

std::string NameOf(const fs::path& path) {
    return DisplayName(path.filename());
}

struct AcceptedFile {
    int formatCode;
    std::uint32_t dataLength;
    std::uint64_t sampleCount;  // 4-bit only
};

std::optional<AcceptedFile> AcceptedFormat(const fs::path& source) {
    Recording recording = OpenRecording(source, [](const std::string&) {});
    if (recording.outcome != RecordingOutcome::Accepted) return std::nullopt;
    return AcceptedFile{recording.formatCode, recording.dataLength, recording.sampleCount};
}

// Why a WAV source is damaged: its data chunk claims more audio than the file holds (a copy cut
// short, or a header that was never finished). Empty for a whole file and for other sources.
std::string CutShortReason(const fs::path& source) {
    const Recording recording = OpenRecording(source, [](const std::string&) {});
    if (recording.claimedLength <= recording.dataLength) return "";
    return "文件不完整：文件头声明音频 " + std::to_string(recording.claimedLength) +
           " 字节，文件中只有 " + std::to_string(recording.dataLength) + " 字节";
}

// A 4-bit recording's seconds come from its samples: its last block is filled up.
double SecondsOf(int formatCode, std::uint64_t dataLength, std::uint64_t sampleCount) {
    if (formatCode == kFormat11k4Bit && sampleCount > 0)
        return static_cast<double>(sampleCount) / SampleRateOf(formatCode);
    return RecordingSeconds(formatCode, dataLength);
}

std::FILE* OpenFile(const fs::path& path, bool update) {
#ifdef _WIN32
    return _wfopen(path.c_str(), update ? L"r+b" : L"wb");
#else
    return std::fopen(path.c_str(), update ? "r+b" : "wb");
#endif
}

// A recording written under a temporary name, its header filled in once the audio is all there,
// then renamed: a failure or a refusal never leaves half a recording under the final name.
class PartFile {
  public:
    explicit PartFile(fs::path output) : output_(std::move(output)) {
        temporary_ = output_;
        temporary_ += ".part";
    }
    ~PartFile() {
        if (file_) std::fclose(file_);
        std::error_code ignored;
        if (!committed_) fs::remove(temporary_, ignored);
    }
    PartFile(const PartFile&) = delete;
    PartFile& operator=(const PartFile&) = delete;

    // Returns an empty string on success. The zeros reserve the header's room, so headerSize must
    // equal the size of the header later given to Commit, or audio would be overwritten or follow
    // stray zeros.
    std::string Open(std::size_t headerSize) {
        file_ = OpenFile(temporary_, false);
        if (!file_) return WriteFailure();
        const std::vector<std::uint8_t> placeholder(headerSize, 0);
        return Write(placeholder) ? "" : error_;
    }

    // Needs a successful Open first. The reason is stored at once, while errno still belongs to
    // this fwrite.
    bool Write(std::span<const std::uint8_t> bytes) {
        if (std::fwrite(bytes.data(), 1, bytes.size(), file_) == bytes.size()) return true;
        error_ = WriteFailure();
        return false;
    }
    const std::string& Error() const { return error_; }

    // Puts `header` at the start, the pad byte an odd data chunk needs at the end, and renames.
    std::string Commit(const std::vector<std::uint8_t>& header, bool padByte) {
        // The pad byte goes first because the file position is still at the end of the audio;
        // after the seek it would land in the header.
        if (padByte && !Write(std::vector<std::uint8_t>{0})) return error_;
        if (std::fseek(file_, 0, SEEK_SET) != 0 || !Write(header)) return WriteFailure();
        // fclose flushes the last buffered bytes, so a full disk may show only here. Clearing
        // file_ before the check keeps the destructor from closing it twice.
        const int closed = std::fclose(file_);
        file_ = nullptr;
        if (closed != 0) return WriteFailure();
        std::error_code error;
        // The rename replaces an older file of that name. When it fails, committed_ stays false
        // and the destructor removes the temporary file.
        fs::rename(temporary_, output_, error);
        if (error) return "无法写入 " + NameOf(output_) + Bracketed(error.message());
        committed_ = true;
        return "";
    }

  private:
    std::string WriteFailure() const {
        return "无法写入 " + NameOf(output_) + Bracketed(OsReason());
    }

    fs::path output_, temporary_;
    std::FILE* file_ = nullptr;
    std::string error_;
    bool committed_ = false;
};

std::string CopyWholeFile(const fs::path& source, const fs::path& output) {
    fs::path temporary = output;
    temporary += ".part";
    std::error_code error;
    fs::copy_file(source, temporary, fs::copy_options::overwrite_existing, error);
    if (!error) fs::rename(temporary, output, error);
    if (!error) return "";
    // Built before the clean-up, because fs::remove reuses `error` and would wipe the cause.
    const std::string reason = "无法写入 " + NameOf(output) + Bracketed(error.message());
    fs::remove(temporary, error);
    return reason;
}

// The source among `sources` that `output` already is, if any.
const fs::path* SourceAt(const fs::path& output, const std::vector<fs::path>& sources) {
    std::error_code error;
    // A missing output cannot be one of the sources. The test below goes by file identity, so
    // another spelling of the path to the same file is caught too.
    if (!fs::exists(output, error)) return nullptr;
    for (const fs::path& source : sources)
        if (fs::equivalent(output, source, error)) return &source;
    return nullptr;
}

int ChosenFormat(const ConvertOptions& options, const SourceInfo& info) {
    if (options.formatCode != kChooseFormat) return options.formatCode;
    return info.sampleRate >= 22050 ? kFormat22k16Bit : kFormat11k16Bit;
}

// True when the recording would not fit in the module even as its only one.
bool TooLargeForModule(const fs::path& output) {
    std::error_code error;
    const auto size = fs::file_size(output, error);
    if (error) return false;
    const LayoutPlan plan =
        PlanLayout({ListedFile{output, NameOf(output), static_cast<std::int64_t>(size)}});
    return !plan.fits;
}

// The loudest sample of the source at `sampleRate`, or the decoder's reason. `progress` hears
// the source frames read so far.
std::optional<float> PeakOf(const fs::path& source, int sampleRate, std::string& error,
                            const std::function<void(std::int64_t)>& progress) {
    SourceInfo info;
    const std::unique_ptr<AudioDecoder> decoder = OpenDecoder(source, info);
    if (!decoder) {
        error = info.reason;
        return std::nullopt;
    }
    // Measures the mixed and resampled signal, since both steps can change the peak that the
    // encoder will meet.
    MonoStream stream(*decoder, sampleRate);
    float peak = 0;
    for (std::span<const float> block = stream.Next(); !block.empty(); block = stream.Next()) {
        for (float sample : block)
            peak = std::max(peak, std::fabs(sample));
        progress(stream.SourceFramesRead());
    }
    // An empty block ends the loop on a failure as well as at the end, so the error is checked
    // before the peak counts. A silent source gives 0, not an empty optional.
    error = stream.Error();
    if (!error.empty()) return std::nullopt;
    return peak;
}

void Copy(ConvertResult& result, const AcceptedFile& accepted) {
    result.formatCode = accepted.formatCode;
    result.seconds = SecondsOf(accepted.formatCode, accepted.dataLength, accepted.sampleCount);
    result.reason = CopyWholeFile(result.source, result.output);
    result.outcome = result.reason.empty() ? ConvertOutcome::Copied : ConvertOutcome::Failed;
}

void Refuse(ConvertResult& result, ConvertOutcome outcome, std::string reason) {
    result.outcome = outcome;
    result.reason = std::move(reason);
}

constexpr const char* kBrokenSource = "解码出错，文件可能已损坏或不完整";

// Writes the recording of `formatCode` made from the source into the result's output.
void WriteRecording(ConvertResult& result, int formatCode, float gain,
                    const std::function<void(std::int64_t)>& progress) {
    SourceInfo info;
    const std::unique_ptr<AudioDecoder> decoder = OpenDecoder(result.source, info);
    if (!decoder)
        return Refuse(result, ConvertOutcome::Unreadable, "无法解码" + Bracketed(info.reason));
    PartFile file(result.output);
    if (std::string error = file.Open(RecordingHeader(formatCode, 0, 0).size()); !error.empty())
        return Refuse(result, ConvertOutcome::Failed, error);
    std::uint64_t written = 0;
    const StreamedRecording made = StreamRecording(
        *decoder, formatCode, gain,
        [&](std::span<const std::uint8_t> bytes) {
            written += bytes.size();
            return written <= kLongestData && file.Write(bytes);
        },
        progress);
    if (!made.error.empty())
        return Refuse(result, ConvertOutcome::Unreadable, kBrokenSource + Bracketed(made.error));
    if (made.dataLength > kLongestData)
        return Refuse(result, ConvertOutcome::Failed, "录音太长，超出 WAV 文件 4 GB 的上限");
    if (made.stopped) return Refuse(result, ConvertOutcome::Failed, file.Error());
    if (info.framesExact && made.sourceFrames < info.frames)
        return Refuse(result, ConvertOutcome::Unreadable,
                      std::string(kBrokenSource) + "（只解码出 " +
                          std::to_string(made.sourceFrames) + " 帧，文件头声明 " +
                          std::to_string(info.frames) + " 帧）");
    // Without a tag, an MP3's length is estimated from its size and bit rate, closely for the
    // constant bit rate encoders use by default; decoding far less means frames were dropped.
    if (!info.framesExact && info.framesEstimated &&
        double(made.sourceFrames) < kShortestEstimatedShare * double(info.frames))
        return Refuse(result, ConvertOutcome::Unreadable,
                      std::string(kBrokenSource) + "（只解码出 " +
                          std::to_string(made.sourceFrames) + " 帧，按码率应约 " +
                          std::to_string(info.frames) + " 帧）");
    if (double(made.sourceFrames) < kShortestSoundSeconds * decoder->SampleRate())
        return Refuse(result, ConvertOutcome::Unreadable, "解码后没有声音");

    const auto dataLength = static_cast<std::uint32_t>(made.dataLength);
    const auto header = RecordingHeader(formatCode, dataLength, made.sampleCount);
    if (std::string error = file.Commit(header, dataLength % 2 != 0); !error.empty())
        return Refuse(result, ConvertOutcome::Failed, error);
    result.formatCode = formatCode;
    result.seconds = SecondsOf(formatCode, dataLength, made.sampleCount);
    result.outcome = ConvertOutcome::Converted;
}

void Convert(ConvertResult& result, const SourceInfo& info, const ConvertOptions& options,
             const std::function<void(double)>& progress) {
    const int formatCode = ChosenFormat(options, info);
    // A zero, negative or maximal frame count gives no usable length; no fractions are reported
    // then, just the 0 and 1 sent by ConvertRecordings.
    const bool known = info.frames > 0 && info.frames < std::numeric_limits<std::int64_t>::max();
    const double passes = options.normalize ? 2 : 1;
    // `report` captures this by reference, so setting it to 1 later moves the second pass into the
    // upper half of the range.
    double pass = 0;
    auto report = [&](std::int64_t framesRead) {
        // When normalizing, 44100 of 88200 frames in the second pass give (1 + 0.5) / 2 = 0.75.
        // The min holds a pass at its end when more frames arrive than the header announced.
        if (progress && known)
            progress((pass + std::min(1.0, double(framesRead) / double(info.frames))) / passes);
    };
    float gain = 1.0f;
    if (options.normalize) {  // a first pass finds the peak
        std::string error;
        const std::optional<float> peak =
            PeakOf(result.source, SampleRateOf(formatCode), error, report);
        if (!peak)
            return Refuse(result, ConvertOutcome::Unreadable, kBrokenSource + Bracketed(error));
        gain = NormalizingGain(*peak);
        pass = 1;
    }
    WriteRecording(result, formatCode, gain, report);
}

ConvertResult ConvertOne(const fs::path& source, const fs::path& output,
                         const std::vector<fs::path>& sources, const ConvertOptions& options,
                         const std::function<void(double)>& progress) {
    ConvertResult result;
    result.source = source;
    result.output = output;
    const SourceInfo info = ProbeSource(source);
    result.sourceFormat = info.readable ? info.description : "";
    if (std::string damage = CutShortReason(source); !damage.empty()) {
        Refuse(result, ConvertOutcome::Unreadable, std::move(damage));
        return result;
    }
    const std::optional<AcceptedFile> accepted = AcceptedFormat(source);
    const bool keep =
        accepted && !options.normalize &&
        (options.formatCode == kChooseFormat || options.formatCode == accepted->formatCode);
    if (!keep && !info.readable) {
        Refuse(result, ConvertOutcome::Unreadable, "无法解码" + Bracketed(info.reason));
        return result;
    }
    if (keep && result.sourceFormat.empty())
        result.sourceFormat = "WAV " + FormatName(accepted->formatCode);

    if (const fs::path* occupant = SourceAt(result.output, sources)) {
        std::error_code error;
        if (keep && fs::equivalent(*occupant, source, error)) {  // already where it belongs
            result.formatCode = accepted->formatCode;
            result.seconds =
                SecondsOf(accepted->formatCode, accepted->dataLength, accepted->sampleCount);
            result.outcome = ConvertOutcome::Copied;
        } else {
            Refuse(result, ConvertOutcome::Failed, "会覆盖原文件 " + NameOf(*occupant));
        }
    } else if (keep) {
        Copy(result, *accepted);
    } else {
        Convert(result, info, options, progress);
    }
    if (result.outcome == ConvertOutcome::Converted || result.outcome == ConvertOutcome::Copied)
        result.tooLargeForModule = TooLargeForModule(result.output);
    return result;
}

// A file name as Windows compares it: without case (ASCII letters; other characters as they are).
std::string NameKey(const fs::path& name) {
    std::string key = name.filename().string();
    // The unsigned char parameter matters: std::tolower is undefined for most negative values,
    // which plain char can give for non-ASCII bytes.
    std::transform(key.begin(), key.end(), key.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return key;
}

// Each name with the indexes of the sources that would get it.
std::map<std::string, std::vector<std::size_t>> Holders(const std::vector<fs::path>& names) {
    std::map<std::string, std::vector<std::size_t>> holders;
    for (std::size_t i = 0; i < names.size(); ++i)
        holders[NameKey(names[i])].push_back(i);
    return holders;
}

// One name per source, in the same order. Only the last extension is replaced: "a.b.mp3" gives
// "a.b.wav", and a name without one gains ".wav".
std::vector<fs::path> PlainNames(const std::vector<fs::path>& sources) {
    std::vector<fs::path> names;
    for (const fs::path& source : sources)
        names.push_back(fs::path(source.filename()).replace_extension(".wav"));
    return names;
}

bool SameOrder(const std::vector<std::size_t>& group, const std::vector<fs::path>& before,
               const std::vector<fs::path>& after) {
    // Each pair is compared both ways round, so a tie that becomes an order counts as a change
    // just as a swap does.
    for (std::size_t i : group)
        for (std::size_t j : group)
            if (NameBefore(before[i].filename(), before[j].filename()) !=
                NameBefore(after[i].filename(), after[j].filename()))
                return false;
    return true;
}

// The sources that cannot each have a name of their own: those that would still share one, and
// those whose new names would change their order among themselves (and so their numbers).
std::vector<std::vector<std::size_t>> ClashingGroups(const std::vector<fs::path>& sources,
                                                     const std::vector<fs::path>& outputs) {
    std::vector<std::vector<std::size_t>> groups;
    // Sharing can survive ConvertedPaths: "a.mp3" from two folders becomes "a.mp3.wav" twice.
    for (const auto& [key, holders] : Holders(outputs))
        if (holders.size() > 1) groups.push_back(holders);
    for (const auto& [key, holders] : Holders(PlainNames(sources)))
        if (holders.size() > 1 && !SameOrder(holders, sources, outputs)) groups.push_back(holders);
    return groups;
}

// Results that write nothing: each source of a clash is told the others.
std::vector<ConvertResult> NameClashes(const std::vector<fs::path>& sources,
                                       const std::vector<fs::path>& outputs,
                                       const std::vector<std::vector<std::size_t>>& groups) {
    std::vector<ConvertResult> results(sources.size());
    for (std::size_t i = 0; i < sources.size(); ++i) {
        results[i].source = sources[i];
        results[i].output = outputs[i];
        // A general reason for every source; the members of a group have it replaced below. A
        // source in two groups ends with the words of the later one.
        Refuse(results[i], ConvertOutcome::NameClash, "另有文件转换后同名，所以没有转换任何文件");
    }
    for (const std::vector<std::size_t>& group : groups) {
        for (std::size_t i : group) {
            std::string others;
            for (std::size_t j : group)
                if (j != i) others += (others.empty() ? "" : "、") + DisplayName(sources[j]);
            Refuse(results[i], ConvertOutcome::NameClash,
                   "与 " + others + " 转换后同名 " + NameOf(PlainNames({sources[i]})[0]));
        }
    }
    return results;
}

}  // namespace

// For "voice.wav" and "voice.mp3" both plain names have the key "voice.wav": the first source
// matches it and keeps its name, the second becomes "voice.mp3.wav". With "voice.mp3" and
// "voice.flac" neither matches, so both get the long form. The results can still collide, which
// ClashingGroups checks.
std::vector<fs::path> ConvertedPaths(const std::vector<fs::path>& sources, const fs::path& folder) {
    std::vector<fs::path> names = PlainNames(sources);
    for (const auto& [key, holders] : Holders(names)) {
        if (holders.size() < 2) continue;
        for (std::size_t i : holders)
            if (NameKey(sources[i]) != key) names[i] = sources[i].filename().string() + ".wav";
    }
    std::vector<fs::path> outputs;
    for (const fs::path& name : names)
        outputs.push_back(folder / name);
    return outputs;
}

std::vector<ConvertResult> ConvertRecordings(
    const std::vector<fs::path>& sources, const fs::path& folder, const ConvertOptions& options,
    const std::function<void(const ConvertProgress&)>& progress) {
    // Names are settled before the folder is created, so a clash leaves the disk untouched.
    const std::vector<fs::path> outputs = ConvertedPaths(sources, folder);
    const auto clashes = ClashingGroups(sources, outputs);
    if (!clashes.empty()) return NameClashes(sources, outputs, clashes);

    std::vector<ConvertResult> results;
    std::error_code error;
    // A failure is not returned from here; it surfaces source by source when an output cannot be
    // written.
    fs::create_directories(folder, error);
    for (std::size_t i = 0; i < sources.size(); ++i) {
        auto report = [&](double fraction) {
            if (progress) progress({i, sources.size(), fraction});
        };
        report(0);
        results.push_back(ConvertOne(sources[i], outputs[i], sources, options, report));
        report(1);
    }
    return results;
}

StreamedRecording StreamRecording(AudioDecoder& decoder, int formatCode, float gain,
                                  const std::function<bool(std::span<const std::uint8_t>)>& sink,
                                  const std::function<void(std::int64_t)>& progress) {
    StreamedRecording made;
    MonoStream stream(decoder, SampleRateOf(formatCode));
    RecordingEncoder encoder(formatCode, gain);
    std::vector<std::uint8_t> bytes;
    // dataLength grows even for a refused block, which WriteRecording relies on. The sink is not
    // called when a push yields no bytes.
    auto hand = [&] {
        made.dataLength += bytes.size();
        if (!bytes.empty() && !sink(bytes)) made.stopped = true;
        bytes.clear();
    };
    for (std::span<const float> block = stream.Next(); !block.empty() && !made.stopped;
         block = stream.Next()) {
        encoder.Push(block, bytes);
        hand();
        if (progress) progress(stream.SourceFramesRead());
    }
    made.error = stream.Error();
    made.sourceFrames = stream.SourceFramesRead();
    // The encoder is flushed only when the audio ended normally. `hand` can still set `stopped`
    // here if the sink refuses this last piece.
    if (made.error.empty() && !made.stopped) {
        encoder.Finish(bytes);
        hand();
    }
    made.sampleCount = encoder.SampleCount();
    return made;
}

}  // namespace pellrun::audio
