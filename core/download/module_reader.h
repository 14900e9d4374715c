// What a module holds, read without changing it: its file table, its recordings as WAV files,
// its flash as an image, and how it compares with what a download of a folder writes.
//
// Every function sends SPI read frames only, and assumes the caller holds the exchange lock.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/download/flash_reader.h"
#include "core/download/layout_plan.h"
#include "core/download/verification.h"
#include "core/download/verify_mode.h"

namespace pellrun {

struct TableRead {
    LinkResult link;
    std::uint32_t failedAddress = 0;
    FileTable table;
};
// Reads the header at 0x001000, then as many entries as it gives.
TableRead ReadModuleTable(SerialPort& port, const FlashReadOptions& options = {});

// What an entry of the table is worth: Ok, or why no recording can be read through it. An entry
// whose check byte is right can still name addresses no download writes.
enum class EntryState {
    Ok,
    Empty,           // both copies erased
    CheckWrong,      // the first copy's check byte is wrong
    CopiesDiffer,    // the two copies differ
    UnknownFormat,   // a format code the module does not play
    EndBeyondFlash,  // the end lies past the flash end limit (0x7FFFFF)
    EndBeforeStart,  // the end lies before the start
    StartInTable,    // the start lies in the configuration sector or the file table
};
EntryState JudgeEntry(const FileTable& table, const TableEntry& entry);
inline bool EntryUsable(const FileTable& table, const TableEntry& entry) {
    return JudgeEntry(table, entry) == EntryState::Ok;
}

// Audio bytes of an entry: end - start, 0 when the end is not after the start.
std::uint32_t EntryBytes(const TableEntry& entry);
// The end of the used flash: the last end of a usable entry, at least the table's end.
std::uint32_t UsedEnd(const FileTable& table);

// "001.wav" for recording 1.
std::string RecordingFileName(int number);

struct ExtractResult {
    LinkResult link;
    std::uint32_t failedAddress = 0;
    std::string fileError;     // a WAV file could not be written (with the OS's reason)
    std::vector<int> written;  // numbers of the recordings written
    std::vector<int> skipped;  // numbers of entries that are not usable (see JudgeEntry)
};
// Writes each recording whose entry is usable as DIR/NNN.wav, in one read-back of all their
// audio; `wrote` is told of each file once it is complete.
ExtractResult ExtractRecordings(
    SerialPort& port, const FileTable& table, const std::filesystem::path& folder,
    const FlashReadOptions& options = {},
    const std::function<void(const TableEntry&, const std::filesystem::path&)>& wrote = {});

// The audio of one entry as the module holds it (the window's preview).
FlashReadResult ReadRecording(SerialPort& port, const TableEntry& entry,
                              const FlashReadOptions& options = {});

// The flash from 0 for `length` bytes; whatever was not read stays 0xFF.
FlashReadResult DumpFlash(SerialPort& port, std::uint32_t length,
                          const FlashReadOptions& options = {});

// A module compared with what a download of a folder writes: the plan the download's pre-flight
// accepted, its flash image and its verification, so a module equal here is one the download's
// check passes.
struct FolderComparison {
    std::string file;  // the image could not be built: the file of the plan that cannot be read
    std::string fileError;  // and why (the OS's reason)
    VerifyResult verify;    // the reads and the first differing address
    int recording = 0;      // the number of the recording holding that address; 0: none
    std::string owner;      // "文件表", that recording's file name, or empty (nothing written)
};
// Builds the plan's image, reads the module back in `mode` (Full: every byte from the table to
// the end of the last recording), reads each difference again as the download does, and names
// where the first one lies.
FolderComparison CompareWithPlan(SerialPort& port, const LayoutPlan& plan, VerifyMode mode,
                                 const FlashReadOptions& options = {});

}  // namespace pellrun
