#include "core/record/postgres_connection.h"

#include <libpq-fe.h>

#ifdef _WIN32
#include <winsock2.h>
#else
#include <poll.h>
#endif

#include <algorithm>
#include <cctype>
#include <cerrno>

namespace pellrun {

namespace {

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string Trimmed(std::string text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.pop_back();
    return text;
}

}  // namespace

bool IsServerTarget(const std::string& target) {
    const std::string lower = Lower(target.substr(0, 13));
    return lower.rfind("postgresql://", 0) == 0 || lower.rfind("postgres://", 0) == 0;
}

namespace {

constexpr const char* kPasswordRefusal =
    "the URL holds a password; give it through ~/.pgpass, PGPASSWORD or a service file";

using ParsedOptions = std::unique_ptr<PQconninfoOption, void (*)(PQconninfoOption*)>;

// The URL as libpq reads it, with every option it takes; null when libpq cannot read it.
ParsedOptions ParsedUrl(const std::string& url) {
    char* error = nullptr;
    ParsedOptions options(PQconninfoParse(url.c_str(), &error), &PQconninfoFree);
    if (error != nullptr) PQfreemem(error);
    return options;
}

bool HoldsPassword(const PQconninfoOption* options) {
    for (const PQconninfoOption* option = options; option->keyword != nullptr; ++option) {
        const std::string keyword = option->keyword;
        if (option->val != nullptr && (keyword == "password" || keyword == "sslpassword"))
            return true;
    }
    return false;
}

}  // namespace

bool UrlHoldsPassword(const std::string& url) {
    const ParsedOptions options = ParsedUrl(url);
    return options != nullptr && HoldsPassword(options.get());
}

std::string ServerUrlRefusal(const std::string& url) {
    const ParsedOptions options = ParsedUrl(url);
    if (options == nullptr) return "libpq cannot read this URL as a connection URL";
    if (HoldsPassword(options.get())) return kPasswordRefusal;
    return {};
}

std::unique_ptr<PostgresConnection> PostgresConnection::Connect(const std::string& url,
                                                                std::string& error) {
    if (const std::string refusal = ServerUrlRefusal(url); !refusal.empty()) {
        error = refusal;
        return nullptr;
    }
    // Our defaults first: whatever the URL says itself comes later and wins. Without a connect
    // time-out libpq would wait for an unreachable host as long as the OS does.
    const char* keys[] = {"connect_timeout", "application_name", "tcp_user_timeout", "dbname",
                          nullptr};
    const std::string connectTimeout = std::to_string(kServerConnectSeconds);
    const std::string userTimeout = std::to_string(kServerAnswerSeconds * 1000);
    const char* values[] = {connectTimeout.c_str(), "pellrun", userTimeout.c_str(), url.c_str(),
                            nullptr};
    pg_conn* connection = PQconnectdbParams(keys, values, 1);
    std::unique_ptr<PostgresConnection> owner(new PostgresConnection(connection));
    if (connection == nullptr || PQstatus(connection) != CONNECTION_OK) {
        error = owner->Reason();
        return nullptr;
    }
    std::string ignored;
    owner->Execute("SET client_min_messages = warning", {}, nullptr, ignored);
    return owner;
}

PostgresConnection::~PostgresConnection() {
    if (connection_ != nullptr) PQfinish(connection_);
}

bool PostgresConnection::Broken() const {
    // PQstatus tells what libpq last saw and sends nothing, so a lost link shows here only after a
    // call on it has failed.
    return connection_ == nullptr || PQstatus(connection_) != CONNECTION_OK;
}

std::string PostgresConnection::Reason() const {
    if (connection_ == nullptr) return "out of memory";
    const std::string reason = Trimmed(PQerrorMessage(connection_));
    return reason.empty() ? "the server did not answer" : reason;
}

void PostgresConnection::Abandon() {
    PQfinish(connection_);
    connection_ = nullptr;
}

namespace {

// Waits up to `milliseconds` for the server's socket to have something to read: above 0 when it
// has, 0 at the time-out (or a signal), below 0 when the wait failed.
int WaitReadable(int socket, int milliseconds) {
#ifdef _WIN32
    WSAPOLLFD line{static_cast<SOCKET>(socket), POLLRDNORM, 0};
    return WSAPoll(&line, 1, milliseconds);
#else
    pollfd line{socket, POLLIN, 0};
    const int ready = ::poll(&line, 1, milliseconds);
    return ready < 0 && errno == EINTR ? 0 : ready;
#endif
}

}  // namespace

bool PostgresConnection::AwaitAnswer(std::chrono::steady_clock::time_point deadline) {
    while (PQisBusy(connection_)) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0) return false;
        const int ready = WaitReadable(PQsocket(connection_), static_cast<int>(left));
        if (ready < 0) return false;
        if (ready > 0 && PQconsumeInput(connection_) == 0) return false;
    }
    return true;
}

bool PostgresConnection::Stream(const std::string& sql, const std::vector<SqlValue>& parameters,
                                const SqlRowSink& sink, std::string& error) {
    refusedData_ = false;
    if (connection_ == nullptr) {
        error = "the connection to the server was lost";
        return false;
    }
    std::vector<const char*> values;
    for (const SqlValue& value : parameters)
        values.push_back(value ? value->c_str() : nullptr);
    if (PQsendQueryParams(connection_, sql.c_str(), static_cast<int>(values.size()), nullptr,
                          values.data(), nullptr, nullptr, 0) == 0) {
        error = Reason();
        return false;
    }
    if (sink) PQsetSingleRowMode(connection_);
    const auto patience = std::chrono::seconds(kServerAnswerSeconds);
    bool ok = true;
    bool wanted = true;  // the sink still takes rows
    SqlRow row;
    for (;;) {
        if (!AwaitAnswer(std::chrono::steady_clock::now() + patience)) {
            const bool timedOut = PQstatus(connection_) == CONNECTION_OK;
            error = timedOut ? "the server did not answer within " +
                                   std::to_string(kServerAnswerSeconds) + " s"
                             : Reason();
            Abandon();
            return false;
        }
        PGresult* result = PQgetResult(connection_);
        if (result == nullptr) break;
        std::unique_ptr<PGresult, void (*)(PGresult*)> owner(result, &PQclear);
        const ExecStatusType status = PQresultStatus(result);
        if (status == PGRES_SINGLE_TUPLE || (status == PGRES_TUPLES_OK && PQntuples(result) > 0)) {
            const int columns = PQnfields(result);
            for (int r = 0; wanted && r < PQntuples(result); ++r) {
                row.clear();
                for (int c = 0; c < columns; ++c) {
                    if (PQgetisnull(result, r, c)) {
                        row.emplace_back();
                    } else {
                        row.emplace_back(
                            std::string(PQgetvalue(result, r, c),
                                        static_cast<std::size_t>(PQgetlength(result, r, c))));
                    }
                }
                // The rest of the answer is still read, so the connection stays usable.
                if (sink) wanted = sink(row);
            }
        } else if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK && ok) {
            ok = false;
            const char* message = PQresultErrorMessage(result);
            error = message != nullptr && *message != '\0' ? Trimmed(message) : Reason();
            const char* state = PQresultErrorField(result, PG_DIAG_SQLSTATE);
            refusedData_ = state != nullptr && (std::string(state).rfind("22", 0) == 0 ||
                                                std::string(state).rfind("23", 0) == 0);
        }
    }
    return ok;
}

}  // namespace pellrun
