// What a download pass reads of a module, and why: the estimate counts the same reads the pass
// makes.
#pragma once

#include <cstdint>
#include <vector>

#include "core/download/flash_reader.h"
#include "core/download/layout_plan.h"
#include "core/download/verify_mode.h"

namespace pellrun {

// Sector 0's bytes that hold the configuration block and its copies.
inline constexpr std::uint32_t kConfigCopiesBytes = 0x60;

struct PassReadPlan {
    // Sector 0's configuration copies: read before the pass until two readings agree (twice on a
    // clean line) and once after it, so that a stray erase or write there is noticed and undone.
    // A pass that is not read back reads none of them.
    FlashRange configCopies{0x000000, kConfigCopiesBytes};
    int configReadsBefore = 0;
    int configReadsAfter = 0;
    // The read-back of what the pass wrote (VerificationRanges).
    std::vector<FlashRange> readBack;
};

PassReadPlan PassReads(const LayoutPlan& plan, VerifyMode mode);

}  // namespace pellrun
