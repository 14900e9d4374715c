// Opening a WAV recording for download: its one-byte format code, its audio length, and the open
// file positioned at the first audio byte.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace pellrun {

enum class RecordingOutcome { NotOpened, Refused, Accepted };

// Format codes of the file table.
inline constexpr int kFormat11k8Bit = 0;
inline constexpr int kFormat11k16Bit = 1;
inline constexpr int kFormat22k16Bit = 2;
inline constexpr int kFormat11k4Bit = 3;

struct Recording {
    RecordingOutcome outcome = RecordingOutcome::NotOpened;
    int formatCode = -1;
    std::uint32_t dataLength = 0;     // cut to the bytes the file really holds
    std::uint32_t claimedLength = 0;  // what the data chunk's header says it holds
    std::uint64_t audioOffset = 0;    // where the audio begins in the file
    std::uint64_t sampleCount = 0;    // 4-bit: from the "fact" chunk, else from the blocks; else 0
    std::string reason;               // not opened: the OS's reason; refused: what is wrong
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file{nullptr, &std::fclose};

    // Reads up to `count` bytes of audio (and, past its end, what follows in the file).
    std::size_t Read(std::uint8_t* buffer, std::size_t count);
};

// Why a 4-bit recording whose blocks are not the module's 256 bytes is refused.
std::string AdpcmBlockAlignReason(int blockAlign);

// The format code of a mono recording, or -1 when the combination is not accepted.
int FormatCodeFor(int channels, std::uint32_t sampleRate, int bitsPerSample);

// Walks the RIFF chunks by their sizes to find "fmt " and "data". A refused file (wrong format,
// or no "data" before the end) shows "不能识别<path>请提供说明书上指定的文件格式。".
Recording OpenRecording(const std::filesystem::path& path,
                        const std::function<void(const std::string&)>& showMessage);

}  // namespace pellrun
