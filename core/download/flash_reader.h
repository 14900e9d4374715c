// Reading a module's flash back with SPI read frames, and decoding its file table.
//
// Reads change nothing on the module: the only frame they send is the SPI read frame.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "core/link/frames.h"
#include "core/link/link_result.h"
#include "core/link/serial_port.h"

namespace pellrun {

inline constexpr std::uint32_t kFlashSize = 0x800000;

struct FlashReadOptions {
    std::function<void(std::uint32_t done, std::uint32_t total)> progress;  // may be empty
    const std::atomic<int>* stop = nullptr;  // read stops between frames when *stop == 1
    int retries = 2;                         // a short or missing answer is asked again twice
    int* retried = nullptr;                  // counts the answers asked again, when given
};

struct FlashReadResult {
    LinkResult link;                  // Stopped when the stop flag ended it
    std::uint32_t failedAddress = 0;  // the first address of the chunk that was not read
    std::vector<std::uint8_t> bytes;  // what was read, from the start address on
};

// Reads [address, address + length) with SPI read frames of up to 247 data bytes each. A short,
// missing or garbled answer is asked again `retries` times before the read fails with the
// chunk's address. Caller holds the exchange lock.
FlashReadResult ReadFlash(SerialPort& port, std::uint32_t address, std::uint32_t length,
                          const FlashReadOptions& options = {});

struct FlashRange {
    std::uint32_t address = 0;
    std::uint32_t length = 0;
};

// Bytes of one range handed over at a time, whole read frames each, so no read-back holds more
// than this of a module in memory.
inline constexpr std::uint32_t kReadPieceBytes = 256 * kMaxReadChunk;

// What a read-back does with what it reads, a piece (at most kReadPieceBytes of one range) at a
// time. A non-empty text from either call ends the read-back with that text.
class ReadBackSink {
  public:
    virtual ~ReadBackSink() = default;
    // Before the piece's first frame is sent.
    virtual std::string Expect(std::size_t range, FlashRange piece) {
        (void)range;
        (void)piece;
        return {};
    }
    // The piece's bytes as read.
    virtual std::string Take(std::size_t range, std::uint32_t address,
                             std::span<const std::uint8_t> bytes) = 0;
};

struct ReadBackResult {
    LinkResult link = LinkResult::Ok();  // Stopped when the stop flag ended it
    std::uint32_t failedAddress = 0;     // the first address of the chunk that was not read
    std::string sinkError;               // what the sink ended the read-back with
};

// The one read-back of a module: every range in order, each read as ReadFlash reads it, a piece
// at a time into `sink` (an empty range as one empty piece). The progress counts once from 0 to the
// sum of the ranges' lengths. Caller holds the exchange lock.
[[nodiscard]] ReadBackResult ReadBack(SerialPort& port, std::span<const FlashRange> ranges,
                                      ReadBackSink& sink, const FlashReadOptions& options = {});

// The file table as the module holds it.
struct TableEntry {
    int number = 0;                    // 1-based: the segment number the play command uses
    int formatCode = -1;               // byte 0 of the first copy
    std::uint32_t start = 0, end = 0;  // as stored in the first copy (end is not part of it)
    bool copiesAgree = false;
    bool checkOk = false;  // the first copy's check byte is right
    bool erased = false;   // both copies are all 0xFF

    bool ok() const { return copiesAgree && checkOk && !erased; }
};

struct FileTable {
    bool headerErased = false;  // both header copies all 0xFF
    bool headerOk = false;      // copies agree and the check byte is right
    int count = 0;              // recordings the header gives (0 when neither copy checks)
    std::vector<TableEntry> entries;
};

inline constexpr std::uint32_t kTableHeaderBytes = 16;
inline constexpr std::uint32_t kTableEntryBytes = 16;

// Decodes the table from the bytes read at 0x001000 onward; entries past the end of `bytes`
// are left out.
FileTable DecodeFileTable(std::span<const std::uint8_t> bytesFrom0x1000);

}  // namespace pellrun
