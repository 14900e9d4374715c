// The queries of list, page and summary, written once for both databases.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/record/production_record.h"
#include "core/record/sql_connection.h"

namespace pellrun {

// Receives each row as it is read; false stops the listing.
using RecordRowSink = std::function<bool(const RecordRow& row)>;

// Oldest first, one row at a time.
bool QueryEach(SqlConnection& db, const RecordFilter& filter, const RecordRowSink& sink,
               std::string& error);
bool QueryList(SqlConnection& db, const RecordFilter& filter, std::vector<RecordRow>& rows,
               std::string& error);
// In a bench's own file: the rows a server refused (RecordRow::undelivered), oldest first.
bool QueryUndelivered(SqlConnection& db, const RecordFilter& filter, const RecordRowSink& sink,
                      std::string& error);
bool QueryPage(SqlConnection& db, const RecordFilter& filter, bool newestFirst, int limit,
               RecordCursor& cursor, std::vector<RecordRow>& rows, std::string& error);
bool QuerySummary(SqlConnection& db, const RecordFilter& filter, RecordGrouping grouping,
                  RecordSummary& summary, std::string& error);

// The columns of a row in kRecordKeys order, as a select list.
extern const char* const kRecordSelectList;
// A row of kRecordSelectList read back (a column after them: why the server refused it).
RecordRow DecodeRecordRow(const SqlRow& row);
// The same into `out`, reusing its strings' storage.
void DecodeRecordRow(const SqlRow& row, RecordRow& out);

}  // namespace pellrun
