#include "core/record/record_schema.h"

#include <utility>
#include <vector>

#include "core/record/record_views.h"

namespace pellrun {

namespace {

// The columns every row has, beside the key: the same on both databases.
std::string AttemptColumns(bool server) {
    // PostgreSQL's own real has only four bytes; double precision and bigint match the eight-byte
    // values that SQLite can hold.
    const char* real = server ? "double precision" : "REAL";
    const char* integer = server ? "bigint" : "INTEGER";
    // Outcome, ended and seconds allow NULL because a begun attempt does not have them yet.
    // Renaming a column here also means changing the queries that name it.
    return std::string("uid text NOT NULL UNIQUE, revision ") + integer +
           " NOT NULL DEFAULT 1, started text NOT NULL, ended text, station text NOT NULL, "
           "port text NOT NULL, socket text, operator text, batch text, folder text NOT NULL, "
           "image_sha256 text, recordings " +
           integer + ", bytes " + integer + ", baud " + integer +
           ", verify text, outcome text, repairs " + integer + ", first_difference " + integer +
           ", file text, error text, seconds " + real + ", version text";
}

// Step n takes the tables from version n - 1 to version n.
// Drops a server's dashboard views, each before the views it is made from.
std::vector<std::string> DropViews() {
    std::vector<std::string> statements;
    const std::vector<std::string> names = RecordViewNames();
    for (auto name = names.rbegin(); name != names.rend(); ++name)
        statements.push_back("DROP VIEW IF EXISTS " + *name);
    return statements;
}

std::vector<std::string> Step(int version, bool server) {
    if (version == 1) {
        std::vector<std::string> statements = {
            std::string("CREATE TABLE attempts (id ") +
                (server ? "bigserial PRIMARY KEY" : "INTEGER PRIMARY KEY AUTOINCREMENT") + ", " +
                AttemptColumns(server) + ")",
            "CREATE INDEX attempts_started ON attempts (started, id)",
            "CREATE INDEX attempts_outcome ON attempts (outcome)"};
        // Rows not yet sent to a server, with the revision that must arrive.
        if (!server)
            statements.push_back(
                "CREATE TABLE outbox (attempt_id INTEGER PRIMARY KEY, revision INTEGER NOT NULL)");
        return statements;
    }
    if (version == 2) {
        // What the filters and the report select by; batch and port listings come out in time
        // order straight from the index.
        std::vector<std::string> statements = {
            "CREATE INDEX attempts_batch ON attempts (batch, started, id)",
            "CREATE INDEX attempts_port ON attempts (port, started, id)"};
        if (!server) {
            // A row the server refused is kept aside with the server's reason instead of
            // holding up every later row; a delivered row keeps the id the server gave it,
            // which is the id the record's listings show.
            statements.push_back("ALTER TABLE outbox ADD COLUMN refused text");
            statements.push_back("ALTER TABLE attempts ADD COLUMN server_id INTEGER");
        }
        return statements;
    }
    if (version == 3)
        // How noisy the line was while the module was read back; none for older rows.
        return {std::string("ALTER TABLE attempts ADD COLUMN line_error_rate ") +
                (server ? "double precision" : "REAL")};
    if (version == 4) {
        // Production jobs: which job a module came from and the device ID it took; the IDs a
        // job's modules hold or have reserved, so two benches never take one ID.
        const char* integer = server ? "bigint" : "INTEGER";
        return {
            "ALTER TABLE attempts ADD COLUMN job text",
            "ALTER TABLE attempts ADD COLUMN job_sha256 text",
            std::string("ALTER TABLE attempts ADD COLUMN device_id ") + integer,
            "CREATE INDEX attempts_job ON attempts (job, outcome)",
            std::string("CREATE TABLE IF NOT EXISTS device_ids (job text NOT NULL, device_id ") +
                integer +
                " NOT NULL, state text NOT NULL, holder text NOT NULL, taken text NOT NULL, "
                "PRIMARY KEY (job, device_id))"};
    }
    if (version == 5) {
        // The row's own words for what it holds, apart from the download events' `bytes`
        // (table and audio bytes sent) and `verify` (how the module was read back): the audio
        // bytes the pass was to write and the verification the operator asked for. Old rows
        // keep their values, which always meant this. The server's views name these columns,
        // so a server's views are dropped first and, where it had them, made again.
        std::vector<std::string> statements;
        if (server) statements = DropViews();
        statements.push_back("ALTER TABLE attempts RENAME COLUMN bytes TO audio_bytes");
        statements.push_back("ALTER TABLE attempts RENAME COLUMN verify TO verify_asked");
        return statements;
    }
    if (version == 6)
        // The module's own serial, scanned from its sticker at the bench; a batch is searched by
        // it for a module written twice.
        return {"ALTER TABLE attempts ADD COLUMN serial text",
                "CREATE INDEX attempts_batch_serial ON attempts (batch, serial)"};
    return {};
}

// Whether a server holds the dashboard views (made on request by `record views`).
bool HasViews(SqlConnection& connection) {
    std::vector<SqlRow> rows;
    std::string error;
    return connection.Execute("SELECT to_regclass('pellrun_attempts') IS NOT NULL", {}, &rows,
                              error) &&
           !rows.empty() && rows[0][0] && (*rows[0][0] == "t" || *rows[0][0] == "true");
}

bool Migrate(SqlConnection& connection, int from, std::string& error) {
    if (from > kRecordSchemaVersion) {
        error = "the record was made by a newer Pellrun (schema " + std::to_string(from) + ")";
        return false;
    }
    // A server's views are made again over the migrated table, so they show its new columns too.
    const bool remakeViews =
        connection.IsServer() && from >= 1 && from < kRecordSchemaVersion && HasViews(connection);
    for (int version = from + 1; version <= kRecordSchemaVersion; ++version)
        if (!ExecuteAll(connection, Step(version, connection.IsServer()), error)) return false;
    if (!remakeViews) return true;
    // Made anew, not replaced: a view cannot change the columns it had.
    std::vector<std::string> remade = DropViews();
    for (std::string& view : RecordViewStatements())
        remade.push_back(std::move(view));
    return ExecuteAll(connection, remade, error);
}

bool PrepareFile(SqlConnection& db, std::string& error) {
    std::vector<SqlRow> rows;
    if (!db.Execute("PRAGMA user_version", {}, &rows, error)) return false;
    // An up-to-date file returns here without taking the write lock.
    if (!rows.empty() && rows[0][0] && std::stoi(*rows[0][0]) == kRecordSchemaVersion) return true;
    // IMMEDIATE takes the write lock at once. Another process may have migrated the file since the
    // first reading, so the version is read again under the lock; if it is current by then,
    // Migrate has nothing to do.
    if (!db.Execute("BEGIN IMMEDIATE", {}, nullptr, error)) return false;
    rows.clear();
    const bool migrated =
        db.Execute("PRAGMA user_version", {}, &rows, error) &&
        Migrate(db, rows.empty() || !rows[0][0] ? 0 : std::stoi(*rows[0][0]), error) &&
        db.Execute("PRAGMA user_version = " + std::to_string(kRecordSchemaVersion), {}, nullptr,
                   error) &&
        db.Execute("COMMIT", {}, nullptr, error);
    // The rollback reports into its own string, so that error keeps the cause of the failure.
    if (!migrated) {
        std::string ignored;
        db.Execute("ROLLBACK", {}, nullptr, ignored);
    }
    return migrated;
}

bool PrepareServer(SqlConnection& db, std::string& error) {
    std::vector<SqlRow> rows;
    // The chain stops at the first failure. The advisory lock belongs to the transaction and ends
    // with COMMIT or ROLLBACK. On an empty version table max(version) is NULL, which counts as
    // version 0. DELETE and INSERT leave exactly one version row, and they come after Migrate, so
    // a refused newer schema keeps its number.
    const bool migrated =
        db.Execute("BEGIN", {}, nullptr, error) &&
        // One bench at a time creates or migrates the tables.
        db.Execute("SELECT pg_advisory_xact_lock(7368501)", {}, nullptr, error) &&
        db.Execute("CREATE TABLE IF NOT EXISTS pellrun_schema (version integer NOT NULL)", {},
                   nullptr, error) &&
        db.Execute("SELECT max(version) FROM pellrun_schema", {}, &rows, error) &&
        Migrate(db, rows.empty() || !rows[0][0] ? 0 : std::stoi(*rows[0][0]), error) &&
        db.Execute("DELETE FROM pellrun_schema", {}, nullptr, error) &&
        db.Execute("INSERT INTO pellrun_schema (version) VALUES (" +
                       std::to_string(kRecordSchemaVersion) + ")",
                   {}, nullptr, error) &&
        db.Execute("COMMIT", {}, nullptr, error);
    // After a failed statement PostgreSQL rejects further ones until the transaction is rolled
    // back.
    if (!migrated) {
        std::string ignored;
        db.Execute("ROLLBACK", {}, nullptr, ignored);
    }
    return migrated;
}

}  // namespace

bool PrepareRecordSchema(SqlConnection& connection, std::string& error) {
    return connection.IsServer() ? PrepareServer(connection, error)
                                 : PrepareFile(connection, error);
}

}  // namespace pellrun
