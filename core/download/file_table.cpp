/*
 * Builds the 8-byte records of the file table and computes where entries and audio lie in flash.
 */
#include "core/download/file_table.h"

#include <algorithm>
#include <span>

#include "core/link/frames.h"

namespace pellrun {

Record HeaderRecord(int recordingCount) {
    Record record;
    record.fill(0xFF);
    record[1] = static_cast<std::uint8_t>(recordingCount);
    // Computed last, over bytes 1 to 7, so the count and filler must already be in place.
    record[0] = Sum8(std::span(record).subspan(1));
    return record;
}

Record EntryRecord(int formatCode, std::uint32_t start, std::uint32_t end) {
    Record record = {static_cast<std::uint8_t>(formatCode), static_cast<std::uint8_t>(start >> 16),
                     static_cast<std::uint8_t>(start >> 8), static_cast<std::uint8_t>(start),
                     static_cast<std::uint8_t>(end >> 16),  static_cast<std::uint8_t>(end >> 8),
                     static_cast<std::uint8_t>(end),        0};
    // Covers the first seven bytes and replaces the placeholder 0; the addresses keep only their
    // low 24 bits.
    record[7] = Sum8(std::span(record).first(7));
    return record;
}

std::array<std::uint8_t, 16> Twice(const Record& record) {
    std::array<std::uint8_t, 16> data;
    std::copy(record.begin(), record.end(), data.begin());
    std::copy(record.begin(), record.end(), data.begin() + 8);
    return data;
}

std::uint32_t EntryAddress(int index) {
    return kFirstEntryAddress + 16u * static_cast<std::uint8_t>(index);
}

std::uint32_t AudioStart(int recordingCount) {
    // Up to 7 recordings the floor 0x001080 applies (0x001010 + 7 * 16); with 8, audio starts at
    // 0x001090, just past the last entry.
    return std::max(kFirstEntryAddress + 16u * static_cast<std::uint32_t>(recordingCount),
                    kLowestAudioStart);
}

}  // namespace pellrun
