// The writes of a download pass, from its plan: the file table, each entry, each audio chunk with
// its erase and pauses; and the repairs of a sector the verification found wrong: a rewrite of the
// whole sector exactly as the pass wrote it, or bytes programmed again in place. The engine and the
// repair share these, so a sector is rewritten with the same chunks, bytes and pauses as in the
// pass.
#pragma once

#include <span>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/download/layout_plan.h"

namespace pellrun {

class SerialPort;

class PassWriter {
  public:
    // With `stop`, the waits of the audio chunks (an erase's answer, the pause after a sector's
    // first chunk) end once *stop is 1, and a rewrite stops between chunks.
    PassWriter(SerialPort& port, const LayoutPlan& plan, const std::atomic<int>* stop = nullptr)
        : port_(port), plan_(plan), stop_(stop) {}

    // Mode frame 0x01, 50 ms, erase sector 1, 35 ms, the header twice. In a rewrite, a stop during
    // the erase leaves the header unsent.
    void WriteTableHeader();
    // The row's entry record twice at its entry address.
    void WriteEntry(const PlannedRow& row);
    // One chunk: (erase, when it starts a sector), write enable, stream-write frame, the bytes
    // from `file`, (35 ms after a sector's first chunk). False, with nothing sent, when the file
    // cannot be read. A stop during the erase leaves the chunk unsent (the flash may still be
    // erasing); the caller looks at the stop flag.
    bool WriteChunk(const PlannedRow& row, const AudioChunk& chunk, std::FILE* file);

    // Erases each sector and writes again what the pass wrote in it, in the pass's order, with
    // its chunks and pauses (1 ms before each chunk). Each erase waits for the module's answer
    // (up to kRepairEraseWaitMs) after the line has drained, since a flash that is slow to erase
    // is one cause of a wrong sector. Stops between chunks once the stop flag is 1. Returns an
    // empty text, or why it could not (a file that cannot be read).
    std::string RewriteSectors(const std::vector<std::uint32_t>& sectors);

    // Programs `bytes` at `address` again, without an erase, with a write enable and a
    // stream-write frame of its own after a 1 ms pause, as the pass writes a chunk. The bytes stay
    // in one page. Mends bytes that hold bits the pass meant to clear.
    void ProgramInPlace(std::uint32_t address, std::span<const std::uint8_t> bytes);

    // Erases sector 0 and programs `bytes` back at its start, 16 at a time, leaving erased pieces
    // alone: restores the configuration block and its copies as they were read.
    void RestoreSectorZero(std::span<const std::uint8_t> bytes);

    static constexpr int kRepairEraseWaitMs = 500;

  private:
    void EraseForRepair(std::uint32_t address, const std::atomic<int>* stop);
    std::string RewriteChunksIn(std::uint32_t sector, bool withEntries);
    bool Stopped() const { return stop_ != nullptr && stop_->load() == 1; }
    // Pauses `ms`; false when a stop ended the pause.
    bool PauseUnlessStopped(int ms);

    SerialPort& port_;
    const LayoutPlan& plan_;
    const std::atomic<int>* stop_;
    bool repairing_ = false;
};

}  // namespace pellrun
