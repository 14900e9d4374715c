// One database connection as the record's stores use it: SQL with numbered parameters, values
// and results as text (null as nothing). SQLite and PostgreSQL each implement it, so the schema
// steps and the queries are written once.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace pellrun {

using SqlValue = std::optional<std::string>;
using SqlRow = std::vector<SqlValue>;
// Receives each row as it is read; false stops the statement (it then counts as done).
using SqlRowSink = std::function<bool(const SqlRow& row)>;

class SqlConnection {
  public:
    virtual ~SqlConnection() = default;
    // Runs one statement, handing each row to `sink` (when given) as it arrives, so that a long
    // result is never held whole. False with `error` when it failed.
    virtual bool Stream(const std::string& sql, const std::vector<SqlValue>& parameters,
                        const SqlRowSink& sink, std::string& error) = 0;
    // The same with the rows collected into `rows` when given.
    bool Execute(const std::string& sql, const std::vector<SqlValue>& parameters,
                 std::vector<SqlRow>* rows, std::string& error);
    // The text of parameter `number` (1-based): "?1" or "$1".
    virtual std::string Parameter(int number) const = 0;
    virtual bool IsServer() const = 0;
};

// Runs statements in order, stopping at the first that fails.
bool ExecuteAll(SqlConnection& connection, const std::vector<std::string>& statements,
                std::string& error);

}  // namespace pellrun
