// Rows and summaries as text: JSON and CSV with the keys of kRecordKeys, the same for the CLI
// and the window's export.
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "core/record/record_types.h"

namespace pellrun {

// One JSON object: every key of kRecordKeys, null where the row has no value.
std::string RecordRowJson(const RecordRow& row);
// The same appended to `out` (a streamed listing reuses one buffer).
void AppendRecordRowJson(const RecordRow& row, std::string& out);
// A JSON array of the rows, one row a line.
std::string RecordRowsJson(const std::vector<RecordRow>& rows);

// CSV (RFC 4180, CRLF line ends): the header line of kRecordKeys, then one line a row.
std::string RecordCsvHeader();
// One CSV field appended to `out`: quoted when it must be, and with a leading ' where a
// spreadsheet would take the text for a formula.
void AppendCsvField(std::string& out, std::string_view value);
std::string RecordCsvLine(const RecordRow& row);
void AppendRecordCsvLine(const RecordRow& row, std::string& out);

// {"attempts":..,"done":..,"failed":..,"stopped":..,"unverified":..,"interrupted":..,
//  "first_pass_yield":..,"median_seconds":..,"groups":[{"group":..., the same keys}]}
std::string RecordSummaryJson(const RecordSummary& summary);

// "0x0014FF"
std::string FlashAddressText(std::uint32_t address);

}  // namespace pellrun
