#include "core/download/pass_writer.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "core/download/file_table.h"
#include "core/download/flash_image.h"
#include "core/link/frames.h"
#include "core/link/serial_port.h"

namespace pellrun {

namespace {

constexpr int kEraseAnswerSize = 4;

bool InSector(std::uint32_t address, std::uint32_t sector) {
    return address - address % kSectorSize == sector;
}

}  // namespace

void PassWriter::WriteTableHeader() {
    SendFrame(port_, ModeFrame(kModeWrite));
    port_.Pause(50);
    if (repairing_) {
        EraseForRepair(kFileTableAddress, stop_);
        if (Stopped()) return;  // nothing while the flash may still be erasing
    } else {
        EraseSector(port_, kFileTableAddress);
    }
    port_.Pause(35);
    SendWriteEnable(port_);
    SendFrame(port_, PageProgramFrame(kFileTableAddress,
                                      Twice(HeaderRecord(static_cast<int>(plan_.rows.size())))));
}

void PassWriter::WriteEntry(const PlannedRow& row) {
    SendWriteEnable(port_);
    SendFrame(port_, PageProgramFrame(row.entryAddress,
                                      Twice(EntryRecord(row.formatCode, row.start, row.end))));
}

bool PassWriter::WriteChunk(const PlannedRow& row, const AudioChunk& chunk, std::FILE* file) {
    std::array<std::uint8_t, kPageSize> data;
    if (!ReadChunkBytes(file, row, chunk, data.data())) return false;
    if (chunk.eraseFirst) {
        if (repairing_)
            EraseForRepair(chunk.address, stop_);
        else
            EraseSector(port_, chunk.address, stop_);
        if (Stopped()) return true;
    }
    SendWriteEnable(port_);
    SendFrame(port_, StreamWriteFrame(chunk.address, static_cast<int>(chunk.count)));
    port_.WriteComPort(data.data(), static_cast<int>(chunk.count));
    if (chunk.eraseFirst) PauseUnlessStopped(35);
    return true;
}

bool PassWriter::PauseUnlessStopped(int ms) {
    if (stop_ != nullptr) return port_.PauseUnlessStopped(ms, *stop_);
    port_.Pause(ms);
    return true;
}

// The erase sequence of the pass, but with the line drained and stale answers dropped first,
// and a longer wait for this erase's own answer.
void PassWriter::EraseForRepair(std::uint32_t address, const std::atomic<int>* stop) {
    if (port_.DrainOutput(stop).error == LinkError::Stopped) return;
    port_.PurgeInput();
    SendWriteEnable(port_);
    port_.Pause(5);
    SendFrame(port_, SectorEraseFrame(address));
    std::array<std::uint8_t, kEraseAnswerSize> answer{};
    int got = 0;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kRepairEraseWaitMs);
    while (got < kEraseAnswerSize && std::chrono::steady_clock::now() < deadline) {
        const int n = port_.ReadComPort(answer.data() + got, kEraseAnswerSize - got, stop);
        if (n < 0 || (stop != nullptr && stop->load() == 1)) break;
        got += n;
    }
}

void PassWriter::ProgramInPlace(std::uint32_t address, std::span<const std::uint8_t> bytes) {
    if (bytes.empty() || !PauseUnlessStopped(1)) return;
    SendWriteEnable(port_);
    SendFrame(port_, StreamWriteFrame(address, static_cast<int>(bytes.size())));
    port_.WriteComPort(bytes.data(), static_cast<int>(bytes.size()));
}

void PassWriter::RestoreSectorZero(std::span<const std::uint8_t> bytes) {
    SendFrame(port_, ModeFrame(kModeWrite));
    port_.Pause(50);
    EraseForRepair(0, nullptr);
    for (std::size_t at = 0; at + 16 <= bytes.size(); at += 16) {
        const std::span<const std::uint8_t, 16> piece(bytes.data() + at, 16);
        if (std::all_of(piece.begin(), piece.end(), [](std::uint8_t b) { return b == 0xFF; }))
            continue;
        SendWriteEnable(port_);
        SendFrame(port_, PageProgramFrame(static_cast<std::uint32_t>(at), piece));
    }
}

std::string PassWriter::RewriteSectors(const std::vector<std::uint32_t>& sectors) {
    repairing_ = true;
    std::string failure;
    bool modeSent = false;
    for (const std::uint32_t sector : sectors) {
        if (Stopped()) break;
        if (sector == kFileTableAddress) {
            WriteTableHeader();  // sends its own mode frame
            modeSent = true;
            if (Stopped()) break;
            failure = RewriteChunksIn(sector, true);
        } else {
            if (!modeSent) {
                SendFrame(port_, ModeFrame(kModeWrite));
                port_.Pause(50);
                modeSent = true;
            }
            failure = RewriteChunksIn(sector, false);
        }
        if (!failure.empty()) break;
    }
    repairing_ = false;
    return failure;
}

// The pass's writes inside one sector, in order: for sector 1 every entry before its row's
// chunks, as the pass writes them.
std::string PassWriter::RewriteChunksIn(std::uint32_t sector, bool withEntries) {
    for (const PlannedRow& row : plan_.rows) {
        if (!row.accepted()) continue;
        if (withEntries) WriteEntry(row);
        FilePointer file(nullptr, &std::fclose);
        for (const AudioChunk& chunk : ChunksOf(row)) {
            if (!InSector(chunk.address, sector)) continue;
            if (!file && !row.audio) file = OpenForReading(row.file.path);
            if (!file && !row.audio) return row.file.name + "：" + std::strerror(errno);
            if (!PauseUnlessStopped(1)) return {};
            if (!WriteChunk(row, chunk, file.get()))
                return row.file.name + "：" + std::strerror(errno);
        }
    }
    return {};
}

}  // namespace pellrun
