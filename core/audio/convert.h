// Converting foreign recordings into files the module plays, written into a chosen folder as
// "<name>.wav". Sources are only read; nothing is written over any of them.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace pellrun::audio {

inline constexpr int kChooseFormat = -1;

struct ConvertOptions {
    int formatCode = kChooseFormat;  // kChooseFormat: 22050/16 for sources at 22050 Hz or more,
                                     // else 11025/16; files already accepted are copied as they are
    bool normalize = false;
};

enum class ConvertOutcome {
    Converted,
    Copied,      // already in a format the module plays: copied byte for byte
    Unreadable,  // not audio, or not a kind the decoder knows
    Failed,      // the output could not be written, or would replace a source
};

struct ConvertResult {
    std::filesystem::path source;
    std::filesystem::path output;
    ConvertOutcome outcome = ConvertOutcome::Failed;
    std::string reason;        // Unreadable / Failed: why (the decoder's or the OS's words)
    std::string sourceFormat;  // e.g. "MP3, 44100 Hz stereo"
    int formatCode = -1;       // of the output
    double seconds = 0;        // of the output
};

std::filesystem::path ConvertedPath(const std::filesystem::path& source,
                                    const std::filesystem::path& folder);

struct ConvertProgress {
    std::size_t index = 0;  // the source being converted
    std::size_t count = 0;
    double fraction = 0;  // of that source
};

// Converts each source in turn into `folder` (created when missing). `progress` may be empty.
std::vector<ConvertResult> ConvertRecordings(
    const std::vector<std::filesystem::path>& sources, const std::filesystem::path& folder,
    const ConvertOptions& options,
    const std::function<void(const ConvertProgress&)>& progress = {});

}  // namespace pellrun::audio
