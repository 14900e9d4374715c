// The record's SQLite file: write-ahead log, synchronous=FULL (a committed row survives a power
// cut), a busy timeout so that several processes of one bench take turns.
#pragma once

#include <memory>
#include <string>

#include "core/record/sql_connection.h"

struct sqlite3;

namespace pellrun {

class SqliteConnection : public SqlConnection {
  public:
    // Opens (creating it and its folder when missing); null with `error` when it cannot.
    static std::unique_ptr<SqliteConnection> Open(const std::string& path, std::string& error);
    ~SqliteConnection() override;

    bool Stream(const std::string& sql, const std::vector<SqlValue>& parameters,
                const SqlRowSink& sink, std::string& error) override;
    std::string Parameter(int number) const override { return "?" + std::to_string(number); }
    bool IsServer() const override { return false; }

  private:
    explicit SqliteConnection(sqlite3* db) : db_(db) {}
    // SQLite's message with the OS's reason when there is one.
    std::string Reason(int osError = 0) const;
    bool EnterWriteAheadLog(std::string& error);

    sqlite3* db_;
};

// How long a write waits for a file another process is writing.
inline constexpr int kSqliteBusyMilliseconds = 5000;

}  // namespace pellrun
