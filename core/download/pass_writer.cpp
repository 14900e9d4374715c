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
constexpr int kLateEraseAnswerMs = 500;  // the longest a sector erase takes
constexpr int kPresenceReads = 3;
constexpr std::size_t kIdentityBytes = 16;  // few enough that a noisy line rarely garbles them

// `sector` is a sector's first address, not its index; any other value matches nothing.
bool InSector(std::uint32_t address, std::uint32_t sector) {
    return address - address % kSectorSize == sector;
}

bool Erased(std::span<const std::uint8_t> bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0xFF; });
}

}  // namespace

LinkResult PassWriter::Erase(std::uint32_t address, const EraseWait& wait,
                             const std::atomic<int>* stop) {
    const EraseResult erased = EraseSector(port_, address, wait, stop);
    if (erased.eraseMs) eraseMs_.push_back(*erased.eraseMs);
    if (!erased.link || erased.answered || !checkEraseAnswers_) return erased.link;
    // Late behind the bytes still on the line, or from a flash slow to erase?
    const EraseResult late = AwaitLateEraseAnswer(port_, kLateEraseAnswerMs, stop);
    if (!late.link || late.answered) return late.link;
    return StillTheModule(address, stop);
}

LinkResult PassWriter::StillTheModule(std::uint32_t erased, const std::atomic<int>* stop) {
    const bool compare = !lastWrite_.empty() && !InSector(lastWriteAddress_, erased);
    const std::uint32_t address = compare ? lastWriteAddress_ : erased;
    const auto count = static_cast<std::uint32_t>(compare ? lastWrite_.size() : 1);
    bool answered = false;
    for (int attempt = 0; attempt < kPresenceReads; ++attempt) {
        const ReadAnswer read = ReadFlashFrame(port_, address, count, kFlashReadWait, stop);
        if (read.link.error == LinkError::Stopped) return read.link;
        // A garbled answer is a module still there, though maybe not the same.
        answered = answered || read.link.error != LinkError::TimedOut;
        if (!read.link) continue;
        if (!compare || std::equal(lastWrite_.begin(), lastWrite_.end(), read.Data().begin()))
            return LinkResult::Ok();
    }
    return LinkResult::Fail(LinkError::NoModule,
                            answered ? "another module answers where the pass wrote"
                                     : "no answer to an erase nor to a read after it");
}

void PassWriter::Wrote(std::uint32_t address, std::span<const std::uint8_t> bytes) {
    lastWriteAddress_ = address;
    lastWrite_.assign(bytes.begin(),
                      bytes.begin() + std::min<std::size_t>(bytes.size(), kIdentityBytes));
}

LinkResult PassWriter::WriteTableHeader() {
    return WriteHeaderAfter(kPassEraseWait, nullptr);
}

LinkResult PassWriter::WriteHeaderAfter(const EraseWait& erase, const std::atomic<int>* stop) {
    PELLRUN_TRY(EnterProgramMode(port_, kAfterModeFrameMs));
    PELLRUN_TRY(Erase(kFileTableAddress, erase, stop));
    port_.Pause(kAfterTableEraseMs);
    const auto header = Twice(HeaderRecord(static_cast<int>(plan_.rows.size())));
    PELLRUN_TRY(ProgramPage(port_, kFileTableAddress, header));
    Wrote(kFileTableAddress, header);
    return LinkResult::Ok();
}

LinkResult PassWriter::WriteEntry(const PlannedRow& row) {
    const auto entry = Twice(EntryRecord(row.formatCode, row.start, row.end));
    PELLRUN_TRY(ProgramPage(port_, row.entryAddress, entry));
    Wrote(row.entryAddress, entry);
    return LinkResult::Ok();
}

PassWrite PassWriter::WriteChunk(const PlannedRow& row, const AudioChunk& chunk, std::FILE* file) {
    return WriteChunkAfter(kPassEraseWait, row, chunk, file);
}

PassWrite PassWriter::WriteChunkAfter(const EraseWait& erase, const PlannedRow& row,
                                      const AudioChunk& chunk, std::FILE* file) {
    std::array<std::uint8_t, kPageSize> data;
    if (!ReadChunkBytes(file, row, chunk, data.data())) return PassWrite::FileFailed(row.file.name);
    if (chunk.eraseFirst) {
        if (const LinkResult erased = Erase(chunk.address, erase, stop_); !erased)
            return PassWrite::Of(erased);
    }
    const LinkResult sent = StreamWrite(port_, chunk.address, std::span(data).first(chunk.count));
    if (!sent) return PassWrite::Of(sent);
    Wrote(chunk.address, std::span(data).first(chunk.count));
    if (chunk.eraseFirst && !PauseUnlessStopped(kAfterSectorsFirstChunkMs))
        return PassWrite::Of(LinkResult::Fail(LinkError::Stopped));
    return {};
}

std::optional<int> PassWriter::TypicalEraseMs() const {
    if (eraseMs_.empty()) return std::nullopt;
    std::vector<int> sorted = eraseMs_;
    std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
    return sorted[sorted.size() / 2];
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
    PELLRUN_TRY(Erase(0, kRepairEraseWait, nullptr));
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
