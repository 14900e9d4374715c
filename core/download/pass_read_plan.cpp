#include "core/download/pass_read_plan.h"

#include "core/download/verification.h"

namespace pellrun {

PassReadPlan PassReads(const LayoutPlan& plan, VerifyMode mode) {
    PassReadPlan reads;
    if (mode == VerifyMode::Off) return reads;
    reads.configReadsBefore = 2;
    reads.configReadsAfter = 1;
    reads.readBack = VerificationRanges(plan, mode);
    return reads;
}

}  // namespace pellrun
