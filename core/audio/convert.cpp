#include "core/audio/convert.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <set>

#include "core/audio/audio_source.h"
#include "core/audio/recording_writer.h"
#include "core/download/layout_plan.h"
#include "core/download/recording_reader.h"

namespace pellrun::audio {

namespace fs = std::filesystem;

namespace {

struct AcceptedFile {
    int formatCode;
    std::uint32_t dataLength;
};

std::optional<AcceptedFile> AcceptedFormat(const fs::path& source) {
    Recording recording = OpenRecording(source, [](const std::string&) {});
    if (recording.outcome != RecordingOutcome::Accepted) return std::nullopt;
    return AcceptedFile{recording.formatCode, recording.dataLength};
}

std::string OsReason() {
    return std::strerror(errno);
}

std::FILE* OpenForWriting(const fs::path& path) {
#ifdef _WIN32
    return _wfopen(path.c_str(), L"wb");
#else
    return std::fopen(path.c_str(), "wb");
#endif
}

// The whole file goes to a temporary name first, so a failure never leaves half a recording
// under the final name.
std::string WriteWholeFile(const fs::path& output, const std::vector<std::uint8_t>& bytes) {
    fs::path temporary = output;
    temporary += ".part";
    std::FILE* file = OpenForWriting(temporary);
    if (!file) return OsReason();
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    std::string reason = written ? "" : OsReason();
    if (std::fclose(file) != 0 && reason.empty()) reason = OsReason();
    std::error_code error;
    if (reason.empty()) fs::rename(temporary, output, error);
    if (error) reason = error.message();
    if (!reason.empty()) fs::remove(temporary, error);
    return reason;
}

std::string CopyWholeFile(const fs::path& source, const fs::path& output) {
    fs::path temporary = output;
    temporary += ".part";
    std::error_code error;
    fs::copy_file(source, temporary, fs::copy_options::overwrite_existing, error);
    if (!error) fs::rename(temporary, output, error);
    if (!error) return "";
    const std::string reason = error.message();
    fs::remove(temporary, error);
    return reason;
}

// The source among `sources` that `output` already is, if any.
const fs::path* SourceAt(const fs::path& output, const std::vector<fs::path>& sources) {
    std::error_code error;
    if (!fs::exists(output, error)) return nullptr;
    for (const fs::path& source : sources)
        if (fs::equivalent(output, source, error)) return &source;
    return nullptr;
}

int ChosenFormat(const ConvertOptions& options, const SourceInfo& info) {
    if (options.formatCode != kChooseFormat) return options.formatCode;
    return info.sampleRate >= 22050 ? kFormat22k16Bit : kFormat11k16Bit;
}

void Copy(ConvertResult& result, const AcceptedFile& accepted) {
    result.formatCode = accepted.formatCode;
    result.seconds = RecordingSeconds(accepted.formatCode, accepted.dataLength);
    result.reason = CopyWholeFile(result.source, result.output);
    result.outcome = result.reason.empty() ? ConvertOutcome::Copied : ConvertOutcome::Failed;
}

void Convert(ConvertResult& result, int formatCode, const ConvertOptions& options,
             const std::function<void(double)>& progress) {
    MonoAudio audio = ReadMono(result.source, SampleRateOf(formatCode), progress);
    if (!audio.info.readable) {
        result.outcome = ConvertOutcome::Unreadable;
        result.reason = audio.info.reason;
        return;
    }
    if (options.normalize) Normalize(audio.samples);
    const EncodedRecording encoded = EncodeRecording(formatCode, audio.samples);
    result.formatCode = formatCode;
    result.seconds = RecordingSeconds(formatCode, encoded.dataLength);
    result.reason = WriteWholeFile(result.output, encoded.file);
    result.outcome = result.reason.empty() ? ConvertOutcome::Converted : ConvertOutcome::Failed;
}

ConvertResult ConvertOne(const fs::path& source, const fs::path& folder,
                         const std::vector<fs::path>& sources, const ConvertOptions& options,
                         const std::function<void(double)>& progress) {
    ConvertResult result;
    result.source = source;
    result.output = ConvertedPath(source, folder);
    const SourceInfo info = ProbeSource(source);
    result.sourceFormat = info.readable ? info.description : "";
    const std::optional<AcceptedFile> accepted = AcceptedFormat(source);
    const bool keep =
        accepted && !options.normalize &&
        (options.formatCode == kChooseFormat || options.formatCode == accepted->formatCode);
    if (!keep && !info.readable) {
        result.outcome = ConvertOutcome::Unreadable;
        result.reason = info.reason;
        return result;
    }
    if (keep && result.sourceFormat.empty())
        result.sourceFormat = "WAV " + FormatName(accepted->formatCode);

    if (const fs::path* occupant = SourceAt(result.output, sources)) {
        std::error_code error;
        if (keep && fs::equivalent(*occupant, source, error)) {  // already where it belongs
            result.formatCode = accepted->formatCode;
            result.seconds = RecordingSeconds(accepted->formatCode, accepted->dataLength);
            result.outcome = ConvertOutcome::Copied;
            return result;
        }
        result.outcome = ConvertOutcome::Failed;
        result.reason = "would replace the source file " + occupant->filename().string();
        return result;
    }
    if (keep)
        Copy(result, *accepted);
    else
        Convert(result, ChosenFormat(options, info), options, progress);
    return result;
}

}  // namespace

fs::path ConvertedPath(const fs::path& source, const fs::path& folder) {
    fs::path name = source.filename();
    name.replace_extension(".wav");
    return folder / name;
}

std::vector<ConvertResult> ConvertRecordings(
    const std::vector<fs::path>& sources, const fs::path& folder, const ConvertOptions& options,
    const std::function<void(const ConvertProgress&)>& progress) {
    std::vector<ConvertResult> results;
    std::error_code error;
    fs::create_directories(folder, error);
    std::set<fs::path> written;
    for (std::size_t i = 0; i < sources.size(); ++i) {
        auto report = [&](double fraction) {
            if (progress) progress({i, sources.size(), fraction});
        };
        report(0);
        const fs::path output = ConvertedPath(sources[i], folder);
        if (written.count(output)) {
            ConvertResult clash;
            clash.source = sources[i];
            clash.output = output;
            clash.reason = "an earlier source was already written as " + output.filename().string();
            results.push_back(std::move(clash));
        } else {
            results.push_back(ConvertOne(sources[i], folder, sources, options, report));
        }
        if (results.back().outcome == ConvertOutcome::Converted ||
            results.back().outcome == ConvertOutcome::Copied)
            written.insert(output);
        report(1);
    }
    return results;
}

}  // namespace pellrun::audio
