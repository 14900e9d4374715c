// One database connection as the record's stores use it: SQL with numbered parameters, values
// and results as text (null as nothing). SQLite and PostgreSQL each implement it, so the schema
// steps and the queries are written once.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace pellrun {

using SqlValue = std::optional<std::string>;
using SqlRow = std::vector<SqlValue>;

class SqlConnection {
  public:
    virtual ~SqlConnection() = default;
    // Runs one statement; its rows go to `rows` when given. False with `error` when it failed.
    virtual bool Execute(const std::string& sql, const std::vector<SqlValue>& parameters,
                         std::vector<SqlRow>* rows, std::string& error) = 0;
    // The text of parameter `number` (1-based): "?1" or "$1".
    virtual std::string Parameter(int number) const = 0;
    virtual bool IsServer() const = 0;
};

// Runs statements in order, stopping at the first that fails.
bool ExecuteAll(SqlConnection& connection, const std::vector<std::string>& statements,
                std::string& error);

}  // namespace pellrun
