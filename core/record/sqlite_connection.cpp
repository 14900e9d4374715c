#include "core/record/sqlite_connection.h"

#include <chrono>
#include <thread>

#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace pellrun {

bool SqlConnection::Execute(const std::string& sql, const std::vector<SqlValue>& parameters,
                            std::vector<SqlRow>* rows, std::string& error) {
    if (rows == nullptr) return Stream(sql, parameters, {}, error);
    return Stream(
        sql, parameters,
        [rows](const SqlRow& row) {
            rows->push_back(row);
            return true;
        },
        error);
}

bool ExecuteAll(SqlConnection& connection, const std::vector<std::string>& statements,
                std::string& error) {
    // No transaction is opened here: what ran before a failing statement is undone only if the
    // caller's own transaction does it.
    for (const std::string& statement : statements)
        if (!connection.Execute(statement, {}, nullptr, error)) return false;
    return true;
}

std::unique_ptr<SqliteConnection> SqliteConnection::Open(const std::string& path,
                                                         std::string& error) {
    std::error_code ignored;
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    if (!parent.empty()) std::filesystem::create_directories(parent, ignored);
    sqlite3* db = nullptr;
    const int opened =
        sqlite3_open_v2(path.c_str(), &db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    std::unique_ptr<SqliteConnection> connection(new SqliteConnection(db));
    if (opened != SQLITE_OK) {
        error = path + ": " + connection->Reason();
        return nullptr;
    }
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, kSqliteBusyMilliseconds);
    if (!connection->EnterWriteAheadLog(error) ||
        !connection->Execute("PRAGMA synchronous=FULL", {}, nullptr, error)) {
        error = path + ": " + error;
        return nullptr;
    }
    return connection;
}

// Turning a new file to WAL needs the file to itself, and SQLite answers "database is locked"
// at once rather than waiting: two programs opening a new record together would see one of
// them fail. So the switch is tried again for as long as any other statement would wait.
bool SqliteConnection::EnterWriteAheadLog(std::string& error) {
    const auto giveUp =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kSqliteBusyMilliseconds);
    for (;;) {
        std::vector<SqlRow> mode;
        if (Execute("PRAGMA journal_mode=WAL", {}, &mode, error)) return true;
        const int code = sqlite3_errcode(db_) & 0xff;
        if ((code != SQLITE_BUSY && code != SQLITE_LOCKED) ||
            std::chrono::steady_clock::now() > giveUp)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

SqliteConnection::~SqliteConnection() {
    sqlite3_close_v2(db_);
}

std::string SqliteConnection::Reason(int osError) const {
    if (db_ == nullptr) return "out of memory";
    std::string reason = sqlite3_errmsg(db_);
    // SQLite keeps the OS's error only for some failures; errno right after the call has it
    // for the others (a write past a full disk or a file size limit).
    const int code = sqlite3_errcode(db_) & 0xff;
    int os = sqlite3_system_errno(db_);
    // For other codes errno could be left over from an unrelated call, so it is not consulted.
    if (os == 0 && (code == SQLITE_IOERR || code == SQLITE_FULL || code == SQLITE_CANTOPEN))
        os = osError;
    if (os != 0) {
        reason += " (";
        reason += std::strerror(os);
        reason += ")";
    }
    return reason;
}

bool SqliteConnection::Stream(const std::string& sql, const std::vector<SqlValue>& parameters,
                              const SqlRowSink& sink, std::string& error) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size()), &statement, nullptr) !=
        SQLITE_OK) {
        error = Reason();
        return false;
    }
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> owner(statement, &sqlite3_finalize);
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        const int index = static_cast<int>(i) + 1;
        const int bound = parameters[i] ? sqlite3_bind_text(statement, index, parameters[i]->data(),
                                                            static_cast<int>(parameters[i]->size()),
                                                            SQLITE_TRANSIENT)
                                        : sqlite3_bind_null(statement, index);
        if (bound != SQLITE_OK) {
            error = Reason();
            return false;
        }
    }
    SqlRow row;
    for (;;) {
        const int step = sqlite3_step(statement);
        if (step == SQLITE_DONE) return true;
        if (step != SQLITE_ROW) {
            error = Reason(errno);
            return false;
        }
        if (!sink) continue;
        // One row's storage serves every row: its strings keep their capacity.
        const int columns = sqlite3_column_count(statement);
        row.resize(static_cast<std::size_t>(columns));
        for (int c = 0; c < columns; ++c) {
            SqlValue& value = row[static_cast<std::size_t>(c)];
            if (sqlite3_column_type(statement, c) == SQLITE_NULL) {
                value.reset();
                continue;
            }
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, c));
            const auto bytes = static_cast<std::size_t>(sqlite3_column_bytes(statement, c));
            if (value) {
                value->assign(text, bytes);
            } else {
                value.emplace(text, bytes);
            }
        }
        if (!sink(row)) return true;
    }
}

}  // namespace pellrun
