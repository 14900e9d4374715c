// Why a failed attempt failed, as a supervisor counts it: one of a few causes in Chinese, told
// from the row's first difference and its error text. The report's Pareto chart and the
// dashboard views (record views) use the same table, so both count alike.
#pragma once

#include <string>

#include "core/record/record_types.h"

namespace pellrun {

// "校验不符", "模块无应答", ...; "其他" for an error no rule names.
std::string FailureCauseOf(const RecordRow& row);

// The same as an SQL expression over the columns first_difference and error (both databases).
std::string FailureCauseSql();

}  // namespace pellrun
