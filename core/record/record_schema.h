// The record's tables and their version. A file or server made by an older Pellrun is brought
// forward step by step when opened; one made by a newer one is refused rather than misread.
#pragma once

#include <string>

#include "core/record/sql_connection.h"

namespace pellrun {

inline constexpr int kRecordSchemaVersion = 6;

// Creates or migrates the tables in one transaction. SQLite keeps the version in
// PRAGMA user_version, a server in the table pellrun_schema.
bool PrepareRecordSchema(SqlConnection& connection, std::string& error);

}  // namespace pellrun
