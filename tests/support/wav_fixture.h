// Builds small WAV files for tests: a canonical 44-byte header, or with extra chunks, a longer
// format chunk, a data length that claims more than the file holds, or a cut-off end.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/temp_folder.h"  // TempFolder, for the files these bytes go to

namespace pellrun::testing {

struct WavLayout {
    int channels = 1;
    std::uint32_t sampleRate = 11025;
    int bitsPerSample = 8;
    std::uint32_t formatChunkSize = 16;         // 20 for the 4-bit compressed layout
    int formatTag = -1;                         // -1: 1 (PCM), or 0x11 (IMA ADPCM) for 4 bits
    int blockAlign = -1;                        // -1: the sample size, or 256 for 4 bits
    std::vector<std::uint8_t> formatExtra;      // format chunk bytes after the first 16
    std::vector<std::uint8_t> audio;            // the data chunk's bytes
    std::int64_t claimedDataLength = -1;        // -1: the audio's real size
    std::vector<std::string> chunksBeforeData;  // e.g. "LIST" or "fact"; 26 and 4 bytes long
    std::int64_t factSamples = -1;              // the "fact" chunk's count; -1: four blanks
    std::vector<std::uint8_t> trailer;          // bytes after the data chunk
    bool omitData = false;
};

inline void Put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}
inline void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}
inline void PutTag(std::vector<std::uint8_t>& out, const char* tag) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(tag[i]));
}

inline std::vector<std::uint8_t> WavBytes(const WavLayout& wav) {
    std::vector<std::uint8_t> out;
    PutTag(out, "RIFF");
    Put32(out, 0);  // patched below
    PutTag(out, "WAVE");
    PutTag(out, "fmt ");
    Put32(out, wav.formatChunkSize);
    const int formatTag = wav.formatTag >= 0 ? wav.formatTag : (wav.bitsPerSample == 4 ? 0x11 : 1);
    Put16(out, static_cast<std::uint32_t>(formatTag));
    Put16(out, static_cast<std::uint32_t>(wav.channels));
    Put32(out, wav.sampleRate);
    Put32(out, wav.sampleRate * static_cast<std::uint32_t>(wav.channels * wav.bitsPerSample) / 8);
    const int usualAlign =
        wav.bitsPerSample == 4 ? 256 : wav.channels * std::max(wav.bitsPerSample / 8, 1);
    Put16(out, static_cast<std::uint32_t>(wav.blockAlign >= 0 ? wav.blockAlign : usualAlign));
    Put16(out, static_cast<std::uint32_t>(wav.bitsPerSample));
    for (std::uint32_t i = 16; i < wav.formatChunkSize; ++i)
        out.push_back(i - 16 < wav.formatExtra.size() ? wav.formatExtra[i - 16] : 0);
    for (const std::string& tag : wav.chunksBeforeData) {
        const std::uint32_t size = tag == "LIST" ? 26 : 4;
        PutTag(out, tag.c_str());
        Put32(out, size);
        if (tag == "fact" && wav.factSamples >= 0)
            Put32(out, static_cast<std::uint32_t>(wav.factSamples));
        else
            out.insert(out.end(), size, 0x20);
    }
    if (!wav.omitData) {
        PutTag(out, "data");
        Put32(out, wav.claimedDataLength >= 0 ? static_cast<std::uint32_t>(wav.claimedDataLength)
                                              : static_cast<std::uint32_t>(wav.audio.size()));
        out.insert(out.end(), wav.audio.begin(), wav.audio.end());
    }
    out.insert(out.end(), wav.trailer.begin(), wav.trailer.end());
    const auto riffSize = static_cast<std::uint32_t>(out.size() - 8);
    for (int i = 0; i < 4; ++i)
        out[4 + i] = static_cast<std::uint8_t>(riffSize >> (8 * i));
    return out;
}

// Audio bytes that tell their own position, so a shifted or lost byte shows.
inline std::vector<std::uint8_t> PatternAudio(std::size_t size, std::uint8_t seed = 0) {
    std::vector<std::uint8_t> audio(size);
    for (std::size_t i = 0; i < size; ++i)
        audio[i] = static_cast<std::uint8_t>((i * 7 + i / 251 + seed) & 0xFF);
    return audio;
}

}  // namespace pellrun::testing
