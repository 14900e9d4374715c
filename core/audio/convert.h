// Converting foreign recordings into files the module plays, written into a chosen folder.
// Sources are only read; nothing is written over any of them, and no source is dropped: each
// gets a name of its own in the folder, or nothing is written at all.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "core/audio/audio_source.h"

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
    Unreadable,  // not audio, a kind the decoder does not know, broken, or without sound
    Failed,      // the output could not be written, or would replace a source
    NameClash,   // another source would get the same name: nothing at all was written
};

struct ConvertResult {
    std::filesystem::path source;
    std::filesystem::path output;
    ConvertOutcome outcome = ConvertOutcome::Failed;
    std::string reason;              // all but Converted / Copied: why, for the operator (the
                                     // decoder's or the OS's own words in brackets)
    std::string sourceFormat;        // e.g. "MPEG Layer III，44100 Hz 立体声"
    int formatCode = -1;             // of the output
    double seconds = 0;              // of the output
    bool tooLargeForModule = false;  // written, but longer than the module holds even alone
};

// The file each source becomes in `folder`: its name with the extension ".wav". Where several
// sources would become one name, a source already named so keeps it and the others keep their
// whole name before ".wav" ("voice.mp3" becomes "voice.mp3.wav"), so that every source stays
// and keeps its place in the folder's order. Names are compared without case, as Windows does.
std::vector<std::filesystem::path> ConvertedPaths(const std::vector<std::filesystem::path>& sources,
                                                  const std::filesystem::path& folder);

struct ConvertProgress {
    std::size_t index = 0;  // the source being converted
    std::size_t count = 0;
    double fraction = 0;  // of that source
};

// Converts each source in turn into `folder` (created when missing). When two sources would
// still share a name, or their new names would swap their order, nothing is written and every
// result is a NameClash (those of the sources concerned name the others). `progress` may be
// empty.
std::vector<ConvertResult> ConvertRecordings(
    const std::vector<std::filesystem::path>& sources, const std::filesystem::path& folder,
    const ConvertOptions& options,
    const std::function<void(const ConvertProgress&)>& progress = {});

// What one source's audio became.
struct StreamedRecording {
    std::string error;  // the decoder's or the resampler's reason when it failed
    std::int64_t sourceFrames = 0;
    std::uint64_t sampleCount = 0;  // of the recording
    std::uint64_t dataLength = 0;   // audio bytes handed to the sink
    bool stopped = false;           // the sink refused a block
};

// Decodes, mixes down, resamples and encodes block by block, handing each block of audio bytes
// to `sink` as it is made (false from the sink stops the conversion). `gain` scales the audio;
// `progress` (may be empty) hears the source frames read so far.
StreamedRecording StreamRecording(AudioDecoder& decoder, int formatCode, float gain,
                                  const std::function<bool(std::span<const std::uint8_t>)>& sink,
                                  const std::function<void(std::int64_t)>& progress = {});

}  // namespace pellrun::audio
