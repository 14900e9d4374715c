#include "core/record/batch_progress.h"

namespace pellrun {

std::optional<std::int64_t> DoneInBatch(ProductionRecord& record, const std::string& batch,
                                        std::string& error) {
    RecordFilter filter;
    filter.batch = batch;
    filter.outcome = RecordOutcome::Done;
    RecordSummary summary;
    if (!record.Summarize(filter, RecordGrouping::None, summary, error)) return std::nullopt;
    return summary.total.Count(RecordOutcome::Done);
}

std::optional<RecordRow> SerialWrittenBefore(ProductionRecord& record, const std::string& batch,
                                             const std::string& serial, std::string& error) {
    error.clear();
    if (serial.empty()) return std::nullopt;
    RecordFilter filter;
    filter.batch = batch;
    filter.serial = serial;
    filter.outcome = RecordOutcome::Done;
    std::optional<RecordRow> found;
    const bool read = record.Each(
        filter,
        [&](const RecordRow& row) {
            found = row;
            return false;
        },
        error);
    return read ? found : std::nullopt;
}

}  // namespace pellrun
