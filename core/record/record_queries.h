// The queries of list, page and summary, written once for both databases.
#pragma once

#include <string>
#include <vector>

#include "core/record/production_record.h"
#include "core/record/sql_connection.h"

namespace pellrun {

bool QueryList(SqlConnection& db, const RecordFilter& filter, std::vector<RecordRow>& rows,
               std::string& error);
bool QueryPage(SqlConnection& db, const RecordFilter& filter, bool newestFirst, int limit,
               RecordCursor& cursor, std::vector<RecordRow>& rows, std::string& error);
bool QuerySummary(SqlConnection& db, const RecordFilter& filter, RecordGrouping grouping,
                  RecordSummary& summary, std::string& error);

// The columns of a row in kRecordKeys order, as a select list.
extern const char* const kRecordSelectList;
// A row of kRecordSelectList read back.
RecordRow DecodeRecordRow(const SqlRow& row);

}  // namespace pellrun
