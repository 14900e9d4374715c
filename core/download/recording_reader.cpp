#include "core/download/recording_reader.h"

#include "core/download/folder_listing.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <optional>

namespace pellrun {

namespace {

constexpr std::uint32_t kRiffHeaderSize = 12;  // "RIFF", size, "WAVE"

struct ChunkHeader {
    char tag[4];
    std::uint32_t size;
};

std::uint32_t LittleEndian32(const std::uint8_t* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

int LittleEndian16(const std::uint8_t* p) {
    return p[0] | (p[1] << 8);
}

std::optional<ChunkHeader> ReadChunkHeader(std::FILE* file) {
    std::array<std::uint8_t, 8> raw{};
    if (std::fread(raw.data(), 1, raw.size(), file) != raw.size()) return std::nullopt;
    ChunkHeader header{};
    std::memcpy(header.tag, raw.data(), 4);
    header.size = LittleEndian32(raw.data() + 4);
    return header;
}

bool IsTag(const ChunkHeader& header, const char* tag) {
    return std::memcmp(header.tag, tag, 4) == 0;
}

long FileSize(std::FILE* file) {
    const long here = std::ftell(file);
    std::fseek(file, 0, SEEK_END);
    const long size = std::ftell(file);
    std::fseek(file, here, SEEK_SET);
    return size;
}

struct Format {
    int channels = 0;
    std::uint32_t sampleRate = 0;
    int bitsPerSample = 0;
};

// Reads the fields of a "fmt " chunk whose header was just read; leaves the file after the chunk.
std::optional<Format> ReadFormat(std::FILE* file, std::uint32_t size) {
    std::array<std::uint8_t, 16> raw{};
    if (size < raw.size() || std::fread(raw.data(), 1, raw.size(), file) != raw.size())
        return std::nullopt;
    Format format{LittleEndian16(raw.data() + 2), LittleEndian32(raw.data() + 4),
                  LittleEndian16(raw.data() + 14)};
    const long rest = static_cast<long>(size - raw.size()) + static_cast<long>(size & 1);
    if (std::fseek(file, rest, SEEK_CUR) != 0) return std::nullopt;
    return format;
}

// Why a file with this walk's result is refused, for lists shown before a download.
std::string RefusalReason(bool foundData, const std::optional<Format>& format) {
    if (!format) return "找不到格式信息";
    if (format->channels != 1) return "不是单声道（" + std::to_string(format->channels) + " 声道）";
    if (FormatCodeFor(1, format->sampleRate, format->bitsPerSample) < 0)
        return "不支持 " + std::to_string(format->sampleRate) + " Hz " +
               std::to_string(format->bitsPerSample) + " 位";
    if (!foundData) return "找不到音频数据";
    return "不支持的格式";
}

}  // namespace

std::size_t Recording::Read(std::uint8_t* buffer, std::size_t count) {
    return file ? std::fread(buffer, 1, count, file.get()) : 0;
}

int FormatCodeFor(int channels, std::uint32_t sampleRate, int bitsPerSample) {
    if (channels != 1) return -1;
    if (sampleRate == 11025 && bitsPerSample == 8) return kFormat11k8Bit;
    if (sampleRate == 11025 && bitsPerSample == 16) return kFormat11k16Bit;
    if (sampleRate == 22050 && bitsPerSample == 16) return kFormat22k16Bit;
    if (sampleRate == 11025 && bitsPerSample == 4) return kFormat11k4Bit;
    return -1;
}

Recording OpenRecording(const std::filesystem::path& path,
                        const std::function<void(const std::string&)>& showMessage) {
    Recording recording;
#ifdef _WIN32
    recording.file.reset(::_wfopen(path.c_str(), L"rb"));
#else
    recording.file.reset(std::fopen(path.c_str(), "rb"));
#endif
    if (!recording.file) {
        recording.reason = std::strerror(errno);
        return recording;
    }
    std::FILE* file = recording.file.get();
    const long fileSize = FileSize(file);

    std::optional<Format> format;
    bool foundData = false;
    std::fseek(file, kRiffHeaderSize, SEEK_SET);
    while (auto chunk = ReadChunkHeader(file)) {
        if (IsTag(*chunk, "data")) {
            const long present = fileSize - std::ftell(file);
            recording.dataLength = static_cast<std::uint32_t>(
                std::min<long long>(chunk->size, std::max<long long>(present, 0)));
            recording.audioOffset = static_cast<std::uint64_t>(std::ftell(file));
            foundData = true;
            break;
        }
        if (IsTag(*chunk, "fmt ")) {
            format = ReadFormat(file, chunk->size);
            if (!format) break;
            continue;
        }
        const long skip = static_cast<long>(chunk->size) + static_cast<long>(chunk->size & 1);
        if (std::ftell(file) + skip > fileSize || std::fseek(file, skip, SEEK_CUR) != 0) break;
    }

    recording.formatCode =
        format ? FormatCodeFor(format->channels, format->sampleRate, format->bitsPerSample) : -1;
    if (!foundData || recording.formatCode < 0) {
        recording.file.reset();
        recording.outcome = RecordingOutcome::Refused;
        recording.reason = RefusalReason(foundData, format);
        showMessage("不能识别" + DisplayName(path) + "请提供说明书上指定的文件格式。");
        return recording;
    }
    recording.outcome = RecordingOutcome::Accepted;
    return recording;
}

}  // namespace pellrun
