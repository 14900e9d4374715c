// The writes of a download pass, from its plan: the file table, each entry, each audio chunk with
// its erase and pauses; and the repairs of a sector the verification found wrong: a rewrite of the
// whole sector as the pass wrote it, or bytes programmed again in place. The repairs use the
// pass's chunks, bytes and pauses, with erases that wait longer for their answer.
#pragma once

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/download/layout_plan.h"
#include "core/link/link_result.h"
#include "core/link/module_commands.h"

namespace pellrun {

class SerialPort;

// What a write of the pass came to.
struct [[nodiscard]] PassWrite {
    LinkResult link;        // Stopped when a stop kept the rest unsent
    std::string file;       // a recording that could not be read: its name
    std::string fileError;  // and the OS's reason

    bool ok() const { return link.ok() && fileError.empty(); }
    static PassWrite Of(LinkResult link) { return {std::move(link), {}, {}}; }
    static PassWrite FileFailed(const std::string& file) {
        return {LinkResult::Ok(), file, std::strerror(errno)};
    }
};

class PassWriter {
  public:
    // With `stop`, the waits of the audio chunks (an erase's answer, the pause after a sector's
    // first chunk) end once *stop is 1, and a rewrite stops between chunks.
    PassWriter(SerialPort& port, const LayoutPlan& plan, const std::atomic<int>* stop = nullptr)
        : port_(port), plan_(plan), stop_(stop) {}

    // Whether a missing erase answer is looked into (see Erase); not for a module whose answers
    // are not read.
    void CheckEraseAnswers(bool check) { checkEraseAnswers_ = check; }

    // Mode frame 0x01, 50 ms, erase sector 1, 35 ms, the header twice.
    [[nodiscard]] LinkResult WriteTableHeader();
    // The row's entry record twice at its entry address.
    [[nodiscard]] LinkResult WriteEntry(const PlannedRow& row);
    // One chunk: (erase, when it starts a sector), write enable, stream-write frame, the bytes
    // from `file`, (35 ms after a sector's first chunk). A file that cannot be read fails with
    // nothing sent. A stop during the erase leaves the chunk unsent (the flash may still be
    // erasing) and the result says Stopped.
    [[nodiscard]] PassWrite WriteChunk(const PlannedRow& row, const AudioChunk& chunk,
                                       std::FILE* file);

    // The median of the times the module took for the pass's sector erases that it answered
    // (see EraseResult::eraseMs); none before an answer.
    std::optional<int> TypicalEraseMs() const;

    // Repairs. Each erase first lets the line drain and waits for its own answer up to
    // kRepairEraseWait, since a flash that is slow to erase is one cause of a wrong sector.

    // Erases each sector and writes again what the pass wrote in it, in the pass's order, with
    // its chunks and pauses (1 ms before each chunk). Stops between chunks once the stop flag is
    // 1 (the result is then ok: the caller looks at the flag).
    [[nodiscard]] PassWrite RewriteSectors(const std::vector<std::uint32_t>& sectors);

    // Programs `bytes` at `address` again, without an erase, with a write enable and a
    // stream-write frame of its own after a 1 ms pause, as the pass writes a chunk. The bytes stay
    // in one page. Mends bytes that hold bits the pass meant to clear.
    [[nodiscard]] LinkResult ProgramInPlace(std::uint32_t address,
                                            std::span<const std::uint8_t> bytes);

    // Erases sector 0 and programs `bytes` back at its start, 16 at a time, leaving erased pieces
    // alone: restores the configuration block and its copies as they were read.
    [[nodiscard]] LinkResult RestoreSectorZero(std::span<const std::uint8_t> bytes);

  private:
    // An erase. One whose answer does not come may have a module that has gone behind it: the
    // answer is awaited once more after the line has drained, then the last bytes written must
    // read back before anything more is written; NoModule when nothing answers or another module
    // does (one plugged in meanwhile holds other bytes there).
    LinkResult Erase(std::uint32_t address, const EraseWait& wait, const std::atomic<int>* stop);
    LinkResult StillTheModule(std::uint32_t erased, const std::atomic<int>* stop);
    void Wrote(std::uint32_t address, std::span<const std::uint8_t> bytes);
    LinkResult WriteHeaderAfter(const EraseWait& erase, const std::atomic<int>* stop);
    PassWrite WriteChunkAfter(const EraseWait& erase, const PlannedRow& row,
                              const AudioChunk& chunk, std::FILE* file);
    PassWrite RewriteChunksIn(std::uint32_t sector, bool withEntries);
    bool Stopped() const { return stop_ != nullptr && stop_->load() == 1; }
    // Pauses `ms`; false when a stop ended the pause.
    bool PauseUnlessStopped(int ms);

    SerialPort& port_;
    const LayoutPlan& plan_;
    const std::atomic<int>* stop_;
    bool checkEraseAnswers_ = true;
    // The first bytes of the last write, which the module must still hold.
    std::uint32_t lastWriteAddress_ = 0;
    std::vector<std::uint8_t> lastWrite_;
    std::vector<int> eraseMs_;  // each answered erase's, in order
};

}  // namespace pellrun
