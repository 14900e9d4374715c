// What a module holds, read without changing it: its file table, its recordings as WAV files,
// its flash as an image, and how it compares with what a download of a folder writes.
//
// Every function sends SPI read frames only, and assumes the caller holds the exchange lock.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/download/flash_reader.h"

namespace pellrun {

struct TableRead {
    LinkResult link;
    std::uint32_t failedAddress = 0;
    FileTable table;
};
// Reads the header at 0x001000, then as many entries as it gives.
TableRead ReadModuleTable(SerialPort& port, const FlashReadOptions& options = {});

// Audio bytes of an entry: end - start, 0 when the end is not after the start.
std::uint32_t EntryBytes(const TableEntry& entry);
// Playing time of `bytes` of audio in the format; 0 for an unknown code.
double AudioSeconds(int formatCode, std::uint32_t bytes);
// The end of the used flash: the last end of an entry that checks, at least the table's end.
std::uint32_t UsedEnd(const FileTable& table);

// "001.wav" for recording 1.
std::string RecordingFileName(int number);

struct ExtractResult {
    LinkResult link;
    std::uint32_t failedAddress = 0;
    std::string fileError;     // a WAV file could not be written (with the OS's reason)
    std::vector<int> written;  // numbers of the recordings written
    std::vector<int> skipped;  // numbers of erased or damaged entries
};
// Writes each recording whose entry checks as DIR/NNN.wav. Progress counts audio bytes over
// all recordings; `wrote` is told of each file once it is complete.
ExtractResult ExtractRecordings(
    SerialPort& port, const FileTable& table, const std::filesystem::path& folder,
    const FlashReadOptions& options = {},
    const std::function<void(const TableEntry&, const std::filesystem::path&)>& wrote = {});

// The flash from 0 for `length` bytes; whatever was not read stays 0xFF.
FlashReadResult DumpFlash(SerialPort& port, std::uint32_t length,
                          const FlashReadOptions& options = {});

// Bytes a module must hold, and what they belong to (0: the file table).
struct ExpectedBytes {
    std::uint32_t address = 0;
    std::vector<std::uint8_t> bytes;
    int recording = 0;
};
struct Difference {
    std::uint32_t address = 0;
    int recording = 0;  // 0: the file table
    std::uint8_t expected = 0, found = 0;
};
struct CompareResult {
    LinkResult link;
    std::uint32_t failedAddress = 0;
    std::optional<Difference> difference;  // the first, in address order of the ranges given
};
// Reads each range and stops at the first byte that differs.
CompareResult CompareModule(SerialPort& port, const std::vector<ExpectedBytes>& expected,
                            const FlashReadOptions& options = {});

}  // namespace pellrun
