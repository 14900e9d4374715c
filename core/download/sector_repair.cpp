#include "core/download/sector_repair.h"

#include <algorithm>

#include "core/download/flash_reader.h"
#include "core/download/pass_writer.h"
#include "core/link/module_commands.h"
#include "core/link/serial_port.h"

namespace pellrun {

namespace {

std::uint32_t PageOf(std::uint32_t address) {
    return address - address % kPageSize;
}

}  // namespace

void SectorRepair::Confirm(VerifyResult& result) {
    ConfirmDifferences(port_, plan_, result, &stop_);
}

PassWrite SectorRepair::Mend(const Comparison& found) {
    for (const std::uint32_t sector : found.sectors) {
        if (Stopped()) return {};
        PassWrite mended = MendSector(sector, found.OfSector(sector));
        if (!mended.ok()) return mended;
    }
    return {};
}

// Mends one sector and reads it back, until it holds or its attempts are spent; the round's
// read-back of the whole module decides in the end.
PassWrite SectorRepair::MendSector(std::uint32_t sector, Comparison found) {
    std::vector<std::uint32_t> programmedInPlace;
    for (int attempt = 0; attempt < kAttemptsPerSector; ++attempt) {
        if (CanProgramInPlace(sector, found, programmedInPlace)) {
            programmedInPlace.clear();
            const LinkResult programmed = ProgramInPlace(found, programmedInPlace);
            if (!programmed) return PassWrite::Of(programmed);
        } else {
            programmedInPlace.clear();
            PassWrite rewritten = writer_.RewriteSectors({sector});
            if (!rewritten.ok()) return rewritten;
        }
        if (Stopped()) return {};
        if (const LinkResult drained = port_.DrainOutput(&stop_); !drained)
            return drained.error == LinkError::Stopped ? PassWrite{} : PassWrite::Of(drained);
        port_.PurgeInput();
        FlashReadOptions options;
        options.stop = &stop_;
        VerifyResult again =
            VerifyRange(port_, plan_, {sector, kSectorSize}, VerifyMode::Full, options);
        if (!again.link.ok()) return {};
        if (!again.fileError.empty()) return {LinkResult::Ok(), again.file, again.fileError};
        Confirm(again);
        if (!again.link.ok()) return {};
        if (!again.fileError.empty()) return {LinkResult::Ok(), again.file, again.fileError};
        if (!again.comparison.differs) return {};
        found = again.comparison;
    }
    return {};
}

// In place when every difference is known, only needs bits cleared, and was not just programmed
// in place without taking (a weak cell is erased instead).
bool SectorRepair::CanProgramInPlace(std::uint32_t sector, const Comparison& found,
                                     const std::vector<std::uint32_t>& programmedBefore) const {
    // all_of is true for an empty list, which would choose in place with nothing to program.
    if (found.Crowded(sector) || found.listed.empty()) return false;
    return std::all_of(found.listed.begin(), found.listed.end(), [&](const ByteDifference& d) {
        // The binary search needs ascending addresses; ProgramInPlace returns them in the order of
        // found.listed, so that list must be sorted.
        return d.OnlyNeedsClearing() &&
               !std::binary_search(programmedBefore.begin(), programmedBefore.end(), d.address);
    });
}

LinkResult SectorRepair::ProgramInPlace(const Comparison& found,
                                        std::vector<std::uint32_t>& addresses) {
    const std::vector<ByteDifference>& listed = found.listed;
    for (std::size_t from = 0; from < listed.size() && !Stopped();) {
        std::vector<std::uint8_t> run = {listed[from].expected};
        std::size_t to = from + 1;
        while (to < listed.size() && listed[to].address == listed[to - 1].address + 1 &&
               PageOf(listed[to].address) == PageOf(listed[from].address))
            run.push_back(listed[to++].expected);
        PELLRUN_TRY(writer_.ProgramInPlace(listed[from].address, run));
        for (std::size_t i = from; i < to; ++i)
            addresses.push_back(listed[i].address);
        from = to;
    }
    return LinkResult::Ok();
}

}  // namespace pellrun
