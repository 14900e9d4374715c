// The layout of a download, worked out from the listing and each file's header before anything is
// sent: which rows are written, where each recording's entry and audio go, the chunks that carry
// the audio, and whether it all fits in the flash. The engine writes from the plan; the flash
// image and the verification compare against it, so the three cannot disagree.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/download/file_table.h"
#include "core/download/folder_listing.h"

namespace pellrun {

inline constexpr std::uint32_t kFlashCapacity = 0x800000;  // 8 MiB

// The module's flash is a 64-Mbit SPI NOR flash with 4 KB sectors. Its typical 4 KB sector-erase
// time, as the data sheets of that class give it (tSE: Winbond W25Q64JV 45 ms typical, 400 ms at
// most), is what an estimate counts for each erase until a module has shown its own.
inline constexpr int kTypicalSectorEraseMs = 45;

// Where the sector-erase time an estimate counts comes from: the flash class's typical figure,
// one the operator gave, or the median a module on the port showed in its erase answers.
enum class EraseTimeFrom { Typical, Given, Measured };

struct EraseTime {
    int ms = kTypicalSectorEraseMs;
    EraseTimeFrom from = EraseTimeFrom::Typical;
};

// "typical", "given", "measured": the words of `erase_ms_from` in the JSON outputs.
const char* EraseTimeFromName(EraseTimeFrom from);

// Said beside an estimate: "（擦除按典型 45 ms 计）", "（擦除按实测 38 ms 计）" or, for a given
// figure, "（擦除按 60 ms 计）".
std::string EraseTimeNote(const EraseTime& erase);

// The erase time the next module on a port is estimated with, after a module that ended
// showing `measuredMs` (ModuleEnd::eraseMs): that figure, measured; without one, `current`.
EraseTime EraseTimeAfter(const EraseTime& current, std::optional<int> measuredMs);

enum class Verdict { Accepted, Refused, Unreadable };

struct PlannedRow {
    ListedFile file;
    Verdict verdict = Verdict::Unreadable;
    std::string reason;  // refused: what is wrong; unreadable: the OS's reason
    int formatCode = -1;
    int number = 0;  // 1-based row position; a refused row keeps its number, left empty
    std::uint32_t entryAddress = 0, start = 0, end = 0;  // end = start + audio bytes written
    std::uint64_t audioOffset = 0, audioLength = 0;      // where the audio lies in the file
    // The file's bytes from the audio on, as far as a chunk reaches, read once when a run
    // starts (see ReadRunContent); null: the file itself is read when it is written.
    std::shared_ptr<const std::vector<std::uint8_t>> audio;
    std::uint64_t sampleCount = 0;  // 4-bit: the samples the file says it holds; else 0

    bool accepted() const { return verdict == Verdict::Accepted; }
};

// One stream write of audio: `count` bytes at `address`, inside one page. `eraseFirst` when the
// address is the first byte of a sector, which is erased just before.
struct AudioChunk {
    std::uint32_t address = 0;
    std::uint32_t count = 0;
    bool eraseFirst = false;
};

// The chunk written at `position` for a recording that ends at `end` (position < end): after a
// sector erase at most 240 bytes and never past the end; otherwise up to the end of the page,
// whether or not the recording ends first.
AudioChunk NextChunk(std::uint32_t position, std::uint32_t end);
// Every chunk of a row, in the order they are written (none for a row that is not accepted).
std::vector<AudioChunk> ChunksOf(const PlannedRow& row);

struct LayoutPlan {
    std::vector<PlannedRow> rows;
    std::uint32_t audioStart = kLowestAudioStart;
    std::uint64_t usedBytes = 0;  // from address 0 to the end of the last recording (or table)
    bool fits = true;  // at most 255 rows, and every recording ends within the flash end limit

    int acceptedCount() const;
    int refusedCount() const;  // refused and unreadable rows
    bool tooMany() const { return rows.size() > static_cast<std::size_t>(kMaxRecordings); }
    // The time of one pass at `baud`: handshake, table, every entry and chunk with the pauses
    // between them (each after the bytes ahead of it have left), the erase answers, the line's
    // wire time, up to the moment the line has drained. A module answers an erase `eraseMs`
    // after the erase frame has reached it.
    double EstimateSeconds(int baud, int eraseMs = kTypicalSectorEraseMs) const;
};

// Reads the headers of the listed files (nothing else) and lays out the download.
LayoutPlan PlanLayout(const std::vector<ListedFile>& files);

// Playing time of `bytes` of audio in a format (IMA ADPCM: 505 samples per 256-byte block).
double RecordingSeconds(int formatCode, std::uint64_t bytes);

// A planned row's playing time: a 4-bit recording's from its sample count (its last block is
// filled up), any other from its bytes.
double RowSeconds(const PlannedRow& row);

// "11025 Hz 8-bit", "11025 Hz 16-bit", "22050 Hz 16-bit", "11025 Hz 4-bit ADPCM".
const char* FormatDescription(int formatCode);

// Reads the bytes of one chunk of `row` from its open file, or from the bytes the run read when
// the row holds them (`file` is then not used): the audio from the chunk's place on, past the
// audio whatever follows in the file, past the file's end the erased value 0xFF. False when the
// file cannot be read there (an error, not its end).
bool ReadChunkBytes(std::FILE* file, const PlannedRow& row, const AudioChunk& chunk,
                    std::uint8_t* out);

// Why nothing may be written for a plan, checked before the first frame.
enum class PlanRefusal { None, Empty, TooMany, TooLarge, HasRefusedRows };

// `skipRefused`: the operator has accepted leaving the numbers of refused rows empty.
PlanRefusal CheckPlan(const LayoutPlan& plan, bool skipRefused);
// The operator text of a refusal; for refused rows the list "以下文件不能下载，其编号将留空：" with
// one "name：reason" line per row.
std::string PlanRefusalText(const LayoutPlan& plan, PlanRefusal refusal);
// Why the module cannot take the plan (too many rows, or too large: the text of that refusal),
// or empty when it fits.
std::string DoesNotFitText(const LayoutPlan& plan);
// The "name：reason" lines of the rows that cannot be written.
std::string RefusedRowsText(const LayoutPlan& plan);

inline constexpr const char* kRefusedRowsHeading = "以下文件不能下载，其编号将留空：";

}  // namespace pellrun
