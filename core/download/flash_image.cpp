#include "core/download/flash_image.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <span>

namespace pellrun {

namespace {

constexpr std::uint8_t kErased = 0xFF;

// Programming only clears bits, as on the flash itself.
void Program(std::vector<std::uint8_t>& image, std::uint32_t address,
             std::span<const std::uint8_t> data) {
    for (std::size_t i = 0; i < data.size(); ++i)
        image[address + i] &= data[i];
}

}  // namespace

FilePointer OpenForReading(const std::filesystem::path& path) {
#ifdef _WIN32
    return FilePointer(_wfopen(path.c_str(), L"rb"), &std::fclose);
#else
    return FilePointer(std::fopen(path.c_str(), "rb"), &std::fclose);
#endif
}

FlashImage BuildFlashImage(const LayoutPlan& plan) {
    FlashImage image;
    if (!plan.fits || plan.tooMany()) {
        image.error = "录音总长度超出模块容量";
        return image;
    }
    image.bytes.assign(kFlashCapacity, kErased);
    Program(image.bytes, kFileTableAddress,
            Twice(HeaderRecord(static_cast<int>(plan.rows.size()))));
    std::array<std::uint8_t, kPageSize> chunkBytes;
    for (const PlannedRow& row : plan.rows) {
        if (!row.accepted()) continue;
        Program(image.bytes, row.entryAddress,
                Twice(EntryRecord(row.formatCode, row.start, row.end)));
        FilePointer file = OpenForReading(row.file.path);
        if (!file) {
            image = {{}, row.file.name + "：" + std::strerror(errno)};
            return image;
        }
        for (const AudioChunk& chunk : ChunksOf(row)) {
            if (!ReadChunkBytes(file.get(), row, chunk, chunkBytes.data())) {
                image = {{}, row.file.name + "：" + std::strerror(errno)};
                return image;
            }
            Program(image.bytes, chunk.address, std::span(chunkBytes).first(chunk.count));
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

std::vector<FlashRange> TableAndAudioRanges(const LayoutPlan& plan) {
    std::vector<FlashRange> ranges = {
        {kFileTableAddress, 16 + 16 * static_cast<std::uint32_t>(plan.rows.size())}};
    for (const PlannedRow& row : plan.rows)
        if (row.accepted() && row.end > row.start)
            ranges.push_back({row.start, row.end - row.start});
    return ranges;
}

}  // namespace pellrun
