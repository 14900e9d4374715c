#include "core/download/pass_writer.h"

#include <algorithm>
#include <array>

#include "core/download/file_table.h"
#include "core/download/flash_image.h"
#include "core/link/serial_port.h"

namespace pellrun {

namespace {

constexpr int kAfterModeFrameMs = 50;
constexpr int kAfterTableEraseMs = 35;
constexpr int kAfterSectorsFirstChunkMs = 35;
constexpr int kBeforeChunkMs = 1;

bool InSector(std::uint32_t address, std::uint32_t sector) {
    return address - address % kSectorSize == sector;
}

bool Erased(std::span<const std::uint8_t> bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0xFF; });
}

}  // namespace

LinkResult PassWriter::WriteTableHeader() {
    return WriteHeaderAfter(kPassEraseWait, nullptr);
}

LinkResult PassWriter::WriteHeaderAfter(const EraseWait& erase, const std::atomic<int>* stop) {
    PELLRUN_TRY(EnterProgramMode(port_, kAfterModeFrameMs));
    PELLRUN_TRY(EraseSector(port_, kFileTableAddress, erase, stop));
    port_.Pause(kAfterTableEraseMs);
    return ProgramPage(port_, kFileTableAddress,
                       Twice(HeaderRecord(static_cast<int>(plan_.rows.size()))));
}

LinkResult PassWriter::WriteEntry(const PlannedRow& row) {
    return ProgramPage(port_, row.entryAddress,
                       Twice(EntryRecord(row.formatCode, row.start, row.end)));
}

PassWrite PassWriter::WriteChunk(const PlannedRow& row, const AudioChunk& chunk, std::FILE* file) {
    return WriteChunkAfter(kPassEraseWait, row, chunk, file);
}

PassWrite PassWriter::WriteChunkAfter(const EraseWait& erase, const PlannedRow& row,
                                      const AudioChunk& chunk, std::FILE* file) {
    std::array<std::uint8_t, kPageSize> data;
    if (!ReadChunkBytes(file, row, chunk, data.data())) return PassWrite::FileFailed(row.file.name);
    if (chunk.eraseFirst) {
        const EraseResult erased = EraseSector(port_, chunk.address, erase, stop_);
        if (!erased.link) return PassWrite::Of(erased.link);
    }
    const LinkResult sent = StreamWrite(port_, chunk.address, std::span(data).first(chunk.count));
    if (!sent) return PassWrite::Of(sent);
    if (chunk.eraseFirst && !PauseUnlessStopped(kAfterSectorsFirstChunkMs))
        return PassWrite::Of(LinkResult::Fail(LinkError::Stopped));
    return {};
}

bool PassWriter::PauseUnlessStopped(int ms) {
    if (stop_ != nullptr) return port_.PauseUnlessStopped(ms, *stop_);
    port_.Pause(ms);
    return true;
}

LinkResult PassWriter::ProgramInPlace(std::uint32_t address, std::span<const std::uint8_t> bytes) {
    if (bytes.empty() || !PauseUnlessStopped(kBeforeChunkMs)) return LinkResult::Ok();
    return StreamWrite(port_, address, bytes);
}

LinkResult PassWriter::RestoreSectorZero(std::span<const std::uint8_t> bytes) {
    PELLRUN_TRY(EnterProgramMode(port_, kAfterModeFrameMs));
    PELLRUN_TRY(EraseSector(port_, 0, kRepairEraseWait));
    for (std::size_t at = 0; at + 16 <= bytes.size(); at += 16) {
        const std::span<const std::uint8_t, 16> piece(bytes.data() + at, 16);
        if (Erased(piece)) continue;
        PELLRUN_TRY(ProgramPage(port_, static_cast<std::uint32_t>(at), piece));
    }
    return LinkResult::Ok();
}

PassWrite PassWriter::RewriteSectors(const std::vector<std::uint32_t>& sectors) {
    bool modeSent = false;
    for (const std::uint32_t sector : sectors) {
        if (Stopped()) break;
        const bool table = sector == kFileTableAddress;
        if (table) {
            const LinkResult header = WriteHeaderAfter(kRepairEraseWait, stop_);  // its own mode
            if (header.error == LinkError::Stopped || Stopped()) break;
            if (!header) return PassWrite::Of(header);
        } else if (!modeSent) {
            if (const LinkResult mode = EnterProgramMode(port_, kAfterModeFrameMs); !mode)
                return PassWrite::Of(mode);
        }
        modeSent = true;
        PassWrite rewritten = RewriteChunksIn(sector, table);
        if (rewritten.link.error == LinkError::Stopped) break;
        if (!rewritten.ok()) return rewritten;
    }
    return {};
}

// The pass's writes inside one sector, in order: for sector 1 every entry before its row's
// chunks, as the pass writes them.
PassWrite PassWriter::RewriteChunksIn(std::uint32_t sector, bool withEntries) {
    for (const PlannedRow& row : plan_.rows) {
        if (!row.accepted()) continue;
        if (withEntries) {
            if (const LinkResult entry = WriteEntry(row); !entry) return PassWrite::Of(entry);
        }
        FilePointer file(nullptr, &std::fclose);
        for (const AudioChunk& chunk : ChunksOf(row)) {
            if (!InSector(chunk.address, sector)) continue;
            if (!file && !row.audio) file = OpenForReading(row.file.path);
            if (!file && !row.audio) return PassWrite::FileFailed(row.file.name);
            if (!PauseUnlessStopped(kBeforeChunkMs)) return {};
            PassWrite written = WriteChunkAfter(kRepairEraseWait, row, chunk, file.get());
            if (!written.ok()) return written;
        }
    }
    return {};
}

}  // namespace pellrun
