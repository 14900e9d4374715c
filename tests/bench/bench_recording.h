// A long recording for a benchmark, written in pieces so that the benchmark's own peak memory
// stays the download's.
#pragma once

#include <algorithm>
#include <cstddef>
#include <fstream>
#include <string>

#include "tests/support/temp_folder.h"
#include "tests/support/wav_fixture.h"

namespace pellrun::testing {

// An 11025 Hz 8-bit recording of `size` audio bytes in `folder`; its path.
inline std::string WriteLongRecording(const TempFolder& folder, const std::string& name,
                                      std::size_t size) {
    WavLayout wav;
    wav.claimedDataLength = static_cast<std::int64_t>(size);
    const std::string path = folder.Write(name, WavBytes(wav));
    std::ofstream out(path, std::ios::binary | std::ios::app);
    const auto piece = PatternAudio(64 * 1024);
    for (std::size_t done = 0; done < size; done += piece.size())
        out.write(reinterpret_cast<const char*>(piece.data()),
                  static_cast<std::streamsize>(std::min(piece.size(), size - done)));
    return path;
}

}  // namespace pellrun::testing
