// The file table through which the module finds recording n: a header record at 0x001000 and an
// entry record per recording at 0x001010 + 16 n, each 8 bytes written twice.
#pragma once

#include <array>
#include <cstdint>

namespace pellrun {

inline constexpr std::uint32_t kConfigSector = 0x000000;
inline constexpr std::uint32_t kFileTableAddress = 0x001000;
inline constexpr std::uint32_t kFirstEntryAddress = 0x001010;
inline constexpr std::uint32_t kLowestAudioStart = 0x001080;
inline constexpr std::uint32_t kFlashEndLimit = 0x7FFFFF;
inline constexpr std::uint32_t kSectorSize = 4096;
inline constexpr std::uint32_t kPageSize = 256;
inline constexpr int kMaxRecordings = 255;

using Record = std::array<std::uint8_t, 8>;

// Check byte, recording count (mod 256), then 0xFF filler.
Record HeaderRecord(int recordingCount);
// Format code, 24-bit start, 24-bit end, check byte.
Record EntryRecord(int formatCode, std::uint32_t start, std::uint32_t end);
// The record followed by itself: the 16 data bytes of one page-program frame.
std::array<std::uint8_t, 16> Twice(const Record& record);

std::uint32_t EntryAddress(int index);
std::uint32_t AudioStart(int recordingCount);

}  // namespace pellrun
