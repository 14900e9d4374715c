// The record's PostgreSQL server through libpq. The URL is handed to libpq as it stands, so
// sslmode, service and every other libpq option work; credentials come only from libpq's own
// places (~/.pgpass, PGPASSWORD, a service file): a URL holding a password is refused.
//
// Nothing waits on the server without end: connecting gives up after kServerConnectSeconds, and
// a statement whose next answer takes longer than kServerAnswerSeconds is abandoned with its
// connection (a server that stopped answering cannot be asked to cancel either), so a stalled
// server never holds a download's end.
#pragma once

#include <chrono>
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

    bool Stream(const std::string& sql, const std::vector<SqlValue>& parameters,
                const SqlRowSink& sink, std::string& error) override;
    std::string Parameter(int number) const override { return "$" + std::to_string(number); }
    bool IsServer() const override { return true; }
    // The connection was lost (the server went away); a new one must be made.
    bool Broken() const;
    // The server refused the last failed statement for what it held (a data or constraint
    // error: SQLSTATE class 22 or 23), not for a reason that may pass (a lost line, a time-out,
    // a lock, a restart): sending it again would be refused again.
    bool RefusedData() const { return refusedData_; }

  private:
    explicit PostgresConnection(pg_conn* connection) : connection_(connection) {}
    std::string Reason() const;
    // Waits until the answer can be read without blocking; false when it did not come in time
    // or the line failed.
    bool AwaitAnswer(std::chrono::steady_clock::time_point deadline);
    void Abandon();

    pg_conn* connection_;
    bool refusedData_ = false;
};

inline constexpr int kServerConnectSeconds = 3;
inline constexpr int kServerAnswerSeconds = 3;

// postgresql:// or postgres://
bool IsServerTarget(const std::string& target);
// The URL carries a password as libpq reads it: user:password@, or a password or sslpassword
// parameter however it is spelled (?%70assword=...).
bool UrlHoldsPassword(const std::string& url);
// Why a server URL may be neither used nor kept, or empty when it may: it holds a password, or
// libpq cannot read it (libpq's own reason is not given: it may repeat the URL). Never repeats
// the URL.
std::string ServerUrlRefusal(const std::string& url);

}  // namespace pellrun
