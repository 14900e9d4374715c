// Large-file offsets on 32-bit POSIX builds: fseeko and ftello then take a 64-bit off_t.
#ifndef _FILE_OFFSET_BITS
#define _FILE_OFFSET_BITS 64
#endif

#include "core/download/recording_reader.h"

#include <sys/types.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <optional>

#include "core/download/folder_listing.h"
#include "core/download/wav_writer.h"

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

// Offsets in 64 bits on every platform: `long` has 32 bits on Windows, and a chunk size of
// 0xFFFFFFF8 cast to it is a seek backwards onto the same chunk header.
std::int64_t Tell(std::FILE* file) {
#ifdef _WIN32
    return _ftelli64(file);
#else
    return static_cast<std::int64_t>(ftello(file));
#endif
}

bool SeekTo(std::FILE* file, std::int64_t offset) {
#ifdef _WIN32
    return _fseeki64(file, offset, SEEK_SET) == 0;
#else
    return fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0;
#endif
}

std::int64_t FileSize(std::FILE* file) {
    const std::int64_t here = Tell(file);
#ifdef _WIN32
    const bool atEnd = _fseeki64(file, 0, SEEK_END) == 0;
#else
    const bool atEnd = fseeko(file, 0, SEEK_END) == 0;
#endif
    const std::int64_t size = atEnd ? Tell(file) : -1;
    SeekTo(file, here);
    return size;
}

// Moves past `bytes` (a chunk body with its pad byte); false when that runs past the file's end.
bool Skip(std::FILE* file, std::uint64_t bytes, std::int64_t fileSize) {
    const std::int64_t here = Tell(file);
    if (here < 0 || bytes > static_cast<std::uint64_t>(fileSize - here)) return false;
    return SeekTo(file, here + static_cast<std::int64_t>(bytes));
}

// A chunk's body with its pad byte: chunks start on even offsets.
std::uint64_t PaddedSize(std::uint32_t size) {
    return std::uint64_t{size} + (size & 1U);
}

constexpr int kFormatTagPcm = 0x0001;
constexpr int kFormatTagImaAdpcm = 0x0011;
constexpr int kFormatTagExtensible = 0xFFFE;
constexpr std::uint32_t kExtensibleFormatSize = 40;
constexpr std::uint32_t kSubFormatOffset = 24;
// KSDATAFORMAT_SUBTYPE_PCM: 00000001-0000-0010-8000-00AA00389B71, as stored in the file.
constexpr std::array<std::uint8_t, 16> kPcmSubFormat = {
    0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

struct Format {
    bool pcm = false;       // tag 1, or the extensible tag with the PCM sub-format
    bool imaAdpcm = false;  // tag 0x11
    int channels = 0;
    std::uint32_t sampleRate = 0;
    int blockAlign = 0;
    int bitsPerSample = 0;
};

// The module decodes 4-bit recordings in the one block layout it knows.
constexpr int kModuleAdpcmBlockAlign = 256;

bool IsAdpcmInAnotherLayout(const Format& format) {
    return format.imaAdpcm && format.bitsPerSample == 4 &&
           format.blockAlign != kModuleAdpcmBlockAlign;
}

// Reads the fields of a "fmt " chunk whose header was just read; leaves the file after the chunk.
std::optional<Format> ReadFormat(std::FILE* file, std::uint32_t size, std::int64_t fileSize) {
    std::array<std::uint8_t, kExtensibleFormatSize> raw{};
    const std::uint32_t wanted = std::min<std::uint32_t>(size, kExtensibleFormatSize);
    if (size < 16 || std::fread(raw.data(), 1, wanted, file) != wanted) return std::nullopt;
    const int tag = LittleEndian16(raw.data());
    Format format;
    format.channels = LittleEndian16(raw.data() + 2);
    format.sampleRate = LittleEndian32(raw.data() + 4);
    format.blockAlign = LittleEndian16(raw.data() + 12);
    format.bitsPerSample = LittleEndian16(raw.data() + 14);
    format.imaAdpcm = tag == kFormatTagImaAdpcm;
    format.pcm =
        tag == kFormatTagPcm ||
        (tag == kFormatTagExtensible && size >= kExtensibleFormatSize &&
         std::equal(kPcmSubFormat.begin(), kPcmSubFormat.end(), raw.begin() + kSubFormatOffset));
    if (!Skip(file, PaddedSize(size) - wanted, fileSize)) return std::nullopt;
    return format;
}

// The format code when the format tag fits the sample format: PCM for the 8- and 16-bit
// formats, IMA ADPCM for the 4-bit one.
int FormatCodeOf(const Format& format) {
    const int code = FormatCodeFor(format.channels, format.sampleRate, format.bitsPerSample);
    if (code < 0) return -1;
    const bool tagFits = code == kFormat11k4Bit ? format.imaAdpcm : format.pcm;
    if (IsAdpcmInAnotherLayout(format)) return -1;
    return tagFits ? code : -1;
}

// Why a file with this walk's result is refused, for lists shown before a download.
std::string RefusalReason(bool foundData, const std::optional<Format>& format) {
    if (!format) return "找不到格式信息";
    if (format->channels != 1) return "不是单声道（" + std::to_string(format->channels) + " 声道）";
    if (FormatCodeFor(1, format->sampleRate, format->bitsPerSample) < 0)
        return "不支持 " + std::to_string(format->sampleRate) + " Hz " +
               std::to_string(format->bitsPerSample) + " 位";
    if (!foundData) return "找不到音频数据";
    if (IsAdpcmInAnotherLayout(*format)) return AdpcmBlockAlignReason(format->blockAlign);
    return "编码不是 PCM 或 IMA ADPCM";
}

std::optional<std::uint32_t> ReadFactSamples(std::FILE* file, std::uint32_t size,
                                             std::int64_t fileSize) {
    std::array<std::uint8_t, 4> raw{};
    if (size < raw.size() || std::fread(raw.data(), 1, raw.size(), file) != raw.size())
        return std::nullopt;
    if (!Skip(file, PaddedSize(size) - raw.size(), fileSize)) return std::nullopt;
    return LittleEndian32(raw.data());
}

}  // namespace

std::string AdpcmBlockAlignReason(int blockAlign) {
    return "4 位 ADPCM 的块长为 " + std::to_string(blockAlign) +
           " 字节，模块只能播放 256 字节的块（可用 convert 转换）";
}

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
    const std::int64_t fileSize = FileSize(file);

    std::optional<Format> format;
    std::optional<std::uint32_t> factSamples;
    bool foundData = false;
    const bool walkable = fileSize >= 0 && SeekTo(file, kRiffHeaderSize);
    while (walkable) {
        const auto chunk = ReadChunkHeader(file);
        if (!chunk) break;
        if (IsTag(*chunk, "data")) {
            const std::int64_t present = std::max<std::int64_t>(fileSize - Tell(file), 0);
            recording.dataLength = static_cast<std::uint32_t>(
                std::min<std::int64_t>(std::int64_t{chunk->size}, present));
            recording.claimedLength = chunk->size;
            recording.audioOffset = static_cast<std::uint64_t>(Tell(file));
            foundData = true;
            break;
        }
        if (IsTag(*chunk, "fmt ")) {
            format = ReadFormat(file, chunk->size, fileSize);
            if (!format) break;
            continue;
        }
        if (IsTag(*chunk, "fact")) {
            factSamples = ReadFactSamples(file, chunk->size, fileSize);
            if (!factSamples) break;
            continue;
        }
        if (!Skip(file, PaddedSize(chunk->size), fileSize)) break;
    }

    recording.formatCode = format ? FormatCodeOf(*format) : -1;
    if (!foundData || recording.formatCode < 0) {
        recording.file.reset();
        recording.outcome = RecordingOutcome::Refused;
        recording.reason = RefusalReason(foundData, format);
        showMessage("不能识别" + DisplayName(path) + "请提供说明书上指定的文件格式。");
        return recording;
    }
    recording.outcome = RecordingOutcome::Accepted;
    if (recording.formatCode == kFormat11k4Bit) {
        // A fact chunk is believed only as far as the blocks that are there hold samples.
        const std::uint64_t inBlocks = AdpcmSampleCount(recording.dataLength);
        recording.sampleCount =
            factSamples ? std::min<std::uint64_t>(*factSamples, inBlocks) : inBlocks;
    }
    return recording;
}

}  // namespace pellrun
