// What a bench asks the record about its batch: how many modules of it are done, and whether a
// module's serial was written before.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/record/production_record.h"

namespace pellrun {

// The modules of `batch` that ended done; none (and `error`) when the record cannot be read.
std::optional<std::int64_t> DoneInBatch(ProductionRecord& record, const std::string& batch,
                                        std::string& error);

// The first done row of `batch` that holds `serial`: the module was written before. Without a
// batch, any done row with that serial. None when there is no such row or the record cannot be
// read (then `error` says why).
std::optional<RecordRow> SerialWrittenBefore(ProductionRecord& record, const std::string& batch,
                                             const std::string& serial, std::string& error);

}  // namespace pellrun
