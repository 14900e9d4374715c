#include "core/download/flash_image.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <span>

namespace pellrun {

namespace {

constexpr std::uint8_t kErased = 0xFF;

}  // namespace

FilePointer OpenForReading(const std::filesystem::path& path) {
#ifdef _WIN32
    return FilePointer(_wfopen(path.c_str(), L"rb"), &std::fclose);
#else
    return FilePointer(std::fopen(path.c_str(), "rb"), &std::fclose);
#endif
}

FlashImage BuildFlashImage(const LayoutPlan& plan) {
    if (!plan.fits || plan.tooMany()) return {{}, {}, "录音总长度超出模块容量"};
    return BuildFlashRange(plan, {0, kFlashCapacity});
}

FlashImage BuildFlashRange(const LayoutPlan& plan, FlashRange range) {
    FlashImage image;
    image.bytes.assign(range.length, kErased);
    const std::uint64_t rangeEnd = std::uint64_t{range.address} + range.length;
    // Programming only clears bits, as on the flash itself.
    auto program = [&](std::uint32_t address, std::span<const std::uint8_t> data) {
        for (std::size_t i = 0; i < data.size(); ++i) {
            const std::uint64_t at = std::uint64_t{address} + i;
            if (at >= range.address && at < rangeEnd) image.bytes[at - range.address] &= data[i];
        }
    };
    auto reaches = [&](std::uint32_t address, std::uint32_t count) {
        return address < rangeEnd && std::uint64_t{address} + count > range.address;
    };
    program(kFileTableAddress, Twice(HeaderRecord(static_cast<int>(plan.rows.size()))));
    std::array<std::uint8_t, kPageSize> chunkBytes;
    for (const PlannedRow& row : plan.rows) {
        if (!row.accepted()) continue;
        program(row.entryAddress, Twice(EntryRecord(row.formatCode, row.start, row.end)));
        if (!reaches(row.start, row.end - row.start + kPageSize)) continue;
        FilePointer file(nullptr, &std::fclose);
        if (!row.audio) file = OpenForReading(row.file.path);
        if (!row.audio && !file) return {{}, row.file.name, std::strerror(errno)};
        for (const AudioChunk& chunk : ChunksOf(row)) {
            if (!reaches(chunk.address, chunk.count)) continue;
            if (!ReadChunkBytes(file.get(), row, chunk, chunkBytes.data()))
                return {{}, row.file.name, std::strerror(errno)};
            program(chunk.address, std::span(chunkBytes).first(chunk.count));
        }
    }
    return image;
}

std::vector<std::uint32_t> SectorsWritten(const LayoutPlan& plan) {
    std::vector<std::uint32_t> sectors = {kFileTableAddress};
    for (const PlannedRow& row : plan.rows)
        for (const AudioChunk& chunk : ChunksOf(row))
            if (chunk.eraseFirst) sectors.push_back(chunk.address);
    return sectors;
}

// Three rows give a 64-byte table range, while recordings without audio add no range.
std::vector<FlashRange> TableAndAudioRanges(const LayoutPlan& plan) {
    std::vector<FlashRange> ranges = {
        {kFileTableAddress, 16 + 16 * static_cast<std::uint32_t>(plan.rows.size())}};
    for (const PlannedRow& row : plan.rows)
        if (row.accepted() && row.end > row.start)
            ranges.push_back({row.start, row.end - row.start});
    return ranges;
}

}  // namespace pellrun
