// What a download pass leaves in the flash, byte for byte, as far as the pass decides it: for
// offline programmers, for comparing modules, and as the reference of the verification.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/download/flash_reader.h"
#include "core/download/layout_plan.h"

namespace pellrun {

struct FlashImage {
    std::vector<std::uint8_t> bytes;  // kFlashCapacity bytes; empty on failure
    std::string file;                 // the recording that could not be read, by its listed name
    std::string error;                // why the image could not be built: the OS's reason

    bool ok() const { return error.empty(); }
    // "name: reason", or the reason alone when no file is to blame.
    std::string FileAndReason() const { return file.empty() ? error : file + ": " + error; }
};

// The 8 MiB image of a pass: the file table and every accepted recording's chunks as the engine
// writes them (with what the chunks carry past a recording's end), 0xFF wherever the pass writes
// nothing, sector 0 included. Reads the files again; fails when the plan does not fit or a file
// cannot be read.
FlashImage BuildFlashImage(const LayoutPlan& plan);

// The bytes the pass leaves in one range of the flash, as BuildFlashImage would hold them there;
// reads only the chunks that reach into the range.
FlashImage BuildFlashRange(const LayoutPlan& plan, FlashRange range);

// The sectors a pass erases, in the order it erases them: sector 1 with the table, then every
// sector the audio reaches at its first byte.
std::vector<std::uint32_t> SectorsWritten(const LayoutPlan& plan);

// The ranges a pass decides: the table (header and every entry, erased ones included) and every
// accepted recording's audio from start to end.
std::vector<FlashRange> TableAndAudioRanges(const LayoutPlan& plan);

using FilePointer = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;
// Opens a listed file for reading raw bytes through its path as listed.
FilePointer OpenForReading(const std::filesystem::path& path);

}  // namespace pellrun
