// Mending what a read-back found wrong. Each difference is read a second time first, so that a
// garbled read answer costs a read, not a write: only bytes that differ in both readings count.
// A sector that still differs is mended at once and read back whole, up to three times: bytes
// that only hold bits the pass meant to clear are programmed again in place, which exposes a few
// bytes to the line instead of a whole sector; anything else (a bit to set, a crowded sector, a
// byte that did not take its programming) costs an erase and the sector's writes as the pass
// made them.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "core/download/layout_plan.h"
#include "core/download/pass_writer.h"
#include "core/download/verification.h"

namespace pellrun {

class SerialPort;

class SectorRepair {
  public:
    static constexpr int kAttemptsPerSector = 3;

    SectorRepair(SerialPort& port, const LayoutPlan& plan, PassWriter& writer,
                 const std::atomic<int>& stop)
        : port_(port), plan_(plan), writer_(writer), stop_(stop) {}

    // ConfirmDifferences over this repair's port and plan.
    void Confirm(VerifyResult& result);

    // Mends every sector of `found`: ok, or why it could not (a write that failed, a file that
    // cannot be read). Stops between writes once the stop flag is 1, with an ok result.
    [[nodiscard]] PassWrite Mend(const Comparison& found);

  private:
    PassWrite MendSector(std::uint32_t sector, Comparison found);
    bool CanProgramInPlace(std::uint32_t sector, const Comparison& found,
                           const std::vector<std::uint32_t>& programmedBefore) const;
    // Programs each run of neighbouring listed bytes with one stream write; the addresses go to
    // `programmed`.
    LinkResult ProgramInPlace(const Comparison& found, std::vector<std::uint32_t>& programmed);
    bool Stopped() const { return stop_.load() == 1; }

    SerialPort& port_;
    const LayoutPlan& plan_;
    PassWriter& writer_;
    const std::atomic<int>& stop_;
};

}  // namespace pellrun
