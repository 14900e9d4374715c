// The record's PostgreSQL server through libpq. The URL is handed to libpq as it stands, so
// sslmode, service and every other libpq option work; credentials come only from libpq's own
// places (~/.pgpass, PGPASSWORD, a service file): a URL holding a password is refused.
#pragma once

#include <memory>
#include <string>

#include "core/record/sql_connection.h"

struct pg_conn;

namespace pellrun {

class PostgresConnection : public SqlConnection {
  public:
    // Connects; null with `error` when the server cannot be reached or refuses.
    static std::unique_ptr<PostgresConnection> Connect(const std::string& url, std::string& error);
    ~PostgresConnection() override;

    bool Execute(const std::string& sql, const std::vector<SqlValue>& parameters,
                 std::vector<SqlRow>* rows, std::string& error) override;
    std::string Parameter(int number) const override { return "$" + std::to_string(number); }
    bool IsServer() const override { return true; }
    // The connection was lost (the server went away); a new one must be made.
    bool Broken() const;

  private:
    explicit PostgresConnection(pg_conn* connection) : connection_(connection) {}
    std::string Reason() const;

    pg_conn* connection_;
};

// postgresql:// or postgres://
bool IsServerTarget(const std::string& target);
// The URL carries a password (user:password@ or a password parameter).
bool UrlHoldsPassword(const std::string& url);

}  // namespace pellrun
