// Reading a module back after a pass and comparing it with what the pass wrote (the flash image
// of the plan). Quick reads the table, the first bytes of every sector the pass erased, a few
// bytes at the head or the tail of every chunk it wrote, and the last bytes of every recording;
// full reads every byte from the table to the end of the last recording.
#pragma once

#include <atomic>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/download/flash_image.h"
#include "core/download/flash_reader.h"
#include "core/download/layout_plan.h"
#include "core/download/verify_mode.h"
#include "core/link/link_result.h"

namespace pellrun {

class SerialPort;

// What a verification reads, sorted and merged where frames would nearly touch; never a byte of
// a sector the pass does not erase.
std::vector<FlashRange> VerificationRanges(const LayoutPlan& plan, VerifyMode mode);

// How long reading a module back in `mode` takes at `baud`: every read frame the verification
// sends and its answer whole on the wire, a millisecond's turnaround between them, with the
// configuration sector read twice before the pass and once after it. A clean module: no read asked
// again, no repair. Off takes no time.
double VerifySeconds(const LayoutPlan& plan, VerifyMode mode, int baud);

// A byte that read back other than the pass wrote it.
struct ByteDifference {
    std::uint32_t address = 0;
    std::uint8_t read = 0;
    std::uint8_t expected = 0;

    // Programming only clears bits: a byte that holds every bit the pass wrote, and more, is
    // mended by programming it again, without an erase.
    bool OnlyNeedsClearing() const { return (read & expected) == expected; }
};

struct Comparison {
    // The differing bytes listed for each sector; a sector with more is "crowded".
    static constexpr std::size_t kListedPerSector = 16;

    bool differs = false;
    std::uint32_t firstDifference = 0;   // lowest differing address
    std::vector<std::uint32_t> sectors;  // sectors (first addresses) holding a difference, sorted
    std::uint32_t differingBytes = 0;
    std::vector<ByteDifference> listed;  // by address, up to kListedPerSector a sector
    std::vector<std::uint32_t> crowded;  // sectors with more differences than listed, sorted

    // Notes one differing byte.
    void Note(std::uint32_t address, std::uint8_t read, std::uint8_t expected);
    // Takes over everything `other` found.
    void Merge(const Comparison& other);
    // What is known of one sector: its listed bytes, and whether there are more.
    Comparison OfSector(std::uint32_t sector) const;
    bool Crowded(std::uint32_t sector) const;
};

// Compares bytes read at `address` with the image and adds what differs to `comparison`.
void CompareWithImage(std::uint32_t address, std::span<const std::uint8_t> read,
                      std::span<const std::uint8_t> image, Comparison& comparison);

// What an address holds: "文件表" (the table), the name of the file whose chunks wrote it, or
// empty when the pass writes nothing there.
std::string OwnerOf(const LayoutPlan& plan, std::uint32_t address);
// The accepted row whose chunks wrote `address`; null for the table and for bytes no chunk
// writes.
const PlannedRow* RowWriting(const LayoutPlan& plan, std::uint32_t address);

struct VerifyResult {
    LinkResult link = LinkResult::Ok();  // a read that failed (Stopped when stopped)
    std::uint32_t failedAddress = 0;     // where that read failed
    std::string file;       // a recording that could not be read to compare with: its name
    std::string fileError;  // and the OS's reason
    Comparison comparison;

    bool ok() const { return link.ok() && fileError.empty() && !comparison.differs; }
};

// Reads the module back and compares. Caller holds the exchange lock; the port's output has
// drained. Mode Off reads nothing and passes.
VerifyResult VerifyModule(SerialPort& port, const LayoutPlan& plan,
                          std::span<const std::uint8_t> image, VerifyMode mode,
                          const FlashReadOptions& options = {});

// The same, building what each range should hold from the files as it goes, so no whole image
// is held in memory.
VerifyResult VerifyModule(SerialPort& port, const LayoutPlan& plan, VerifyMode mode,
                          const FlashReadOptions& options = {});
// The same over the given ranges (of VerificationRanges), in one read-back.
VerifyResult VerifyRanges(SerialPort& port, const LayoutPlan& plan,
                          std::span<const FlashRange> ranges, const FlashReadOptions& options = {});
// Reads one range and compares it with what the pass writes there.
VerifyResult VerifyRange(SerialPort& port, const LayoutPlan& plan, FlashRange range,
                         VerifyMode mode, const FlashReadOptions& options = {});

// Reads the differences of `result` again (a crowded sector whole) and keeps those that differ
// both times, so that an answer garbled on the line is not taken for a difference. A part that
// cannot be read keeps its first reading; a stop or a file that cannot be read is left in
// `result`.
void ConfirmDifferences(SerialPort& port, const LayoutPlan& plan, VerifyResult& result,
                        const std::atomic<int>* stop = nullptr);

}  // namespace pellrun
