#include "core/record/record_types.h"

namespace pellrun {

// The queries compare against these names in SQL, so changing one also affects rows already
// stored.
const char* RecordOutcomeName(RecordOutcome outcome) {
    switch (outcome) {
        case RecordOutcome::Done:
            return "done";
        case RecordOutcome::Failed:
            return "failed";
        case RecordOutcome::Stopped:
            return "stopped";
        case RecordOutcome::Unverified:
            return "unverified";
        case RecordOutcome::Interrupted:
            break;
    }
    return "interrupted";
}

// Matches exactly, including case, and finds only outcomes listed in kRecordOutcomes.
std::optional<RecordOutcome> ParseRecordOutcome(const std::string& name) {
    for (const RecordOutcome outcome : kRecordOutcomes)
        if (name == RecordOutcomeName(outcome)) return outcome;
    return std::nullopt;
}

std::optional<RecordGrouping> ParseRecordGrouping(const std::string& name) {
    if (name == "day") return RecordGrouping::Day;
    if (name == "port") return RecordGrouping::Port;
    if (name == "station") return RecordGrouping::Station;
    if (name == "batch") return RecordGrouping::Batch;
    if (name == "operator") return RecordGrouping::Operator;
    if (name == "job") return RecordGrouping::Job;
    return std::nullopt;
}

std::optional<double> RecordCounts::FirstPassYield() const {
    const std::int64_t counted = attempts - Count(RecordOutcome::Stopped);
    if (counted <= 0) return std::nullopt;
    return static_cast<double>(doneWithoutRepair) / static_cast<double>(counted);
}

}  // namespace pellrun
