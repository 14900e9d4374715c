#include "core/job/device_id_ledger.h"

#include <algorithm>
#include <set>

#include "core/format/iso_time.h"
#include "core/job/production_job.h"
#include "core/record/postgres_connection.h"
#include "core/record/record_schema.h"
#include "core/record/sqlite_connection.h"

namespace pellrun {

namespace {

constexpr const char* kCannotTakeText = "设备ID无法分配：";

}  // namespace

std::unique_ptr<DeviceIdLedger> DeviceIdLedger::Open(const RecordTarget& target, std::string job,
                                                     std::vector<int> ids,
                                                     std::vector<std::string> holders,
                                                     std::string& error) {
    std::unique_ptr<SqlConnection> db;
    std::string serverUrl;
    if (IsServerTarget(target.target)) {
        if (UrlHoldsPassword(target.target)) {
            error =
                "the URL holds a password; give it through ~/.pgpass, PGPASSWORD or a "
                "service file";
            return nullptr;
        }
        serverUrl = target.target;
        db = PostgresConnection::Connect(serverUrl, error);
    } else {
        db = SqliteConnection::Open(target.target, error);
    }
    if (!db || !PrepareRecordSchema(*db, error)) return nullptr;
    return std::unique_ptr<DeviceIdLedger>(new DeviceIdLedger(
        std::move(db), std::move(serverUrl), std::move(job), std::move(ids), std::move(holders)));
}

DeviceIdLedger::DeviceIdLedger(std::unique_ptr<SqlConnection> db, std::string serverUrl,
                               std::string job, std::vector<int> ids,
                               std::vector<std::string> holders)
    : db_(std::move(db)),
      serverUrl_(std::move(serverUrl)),
      job_(std::move(job)),
      ids_(std::move(ids)),
      holders_(std::move(holders)) {}

// A server that went away is connected again before the next transaction.
bool DeviceIdLedger::Connected(std::string& error) {
    if (serverUrl_.empty()) return true;
    auto* server = static_cast<PostgresConnection*>(db_.get());
    if (server != nullptr && !server->Broken()) return true;
    db_ = PostgresConnection::Connect(serverUrl_, error);
    return db_ != nullptr;
}

// SQLite: BEGIN IMMEDIATE takes the file's write lock at once. A server: the table is locked
// against other takers until the commit; readers go on.
template <typename Work>
bool DeviceIdLedger::InTransaction(std::string& error, Work work) {
    if (!Connected(error)) return false;
    const bool server = !serverUrl_.empty();
    if (!db_->Execute(server ? "BEGIN" : "BEGIN IMMEDIATE", {}, nullptr, error)) return false;
    if ((!server || db_->Execute("LOCK TABLE device_ids IN EXCLUSIVE MODE", {}, nullptr, error)) &&
        work() && db_->Execute("COMMIT", {}, nullptr, error))
        return true;
    std::string ignored;
    db_->Execute("ROLLBACK", {}, nullptr, ignored);
    return false;
}

bool DeviceIdLedger::Held(bool usedOnly, std::vector<int>& held, std::string& error) {
    const std::string p1 = db_->Parameter(1);
    std::vector<SqlRow> rows;
    if (!db_->Execute("SELECT device_id FROM device_ids WHERE job = " + p1 +
                          (usedOnly ? " AND state = 'used'" : "") +
                          " UNION SELECT device_id FROM attempts WHERE job = " + p1 +
                          " AND outcome = 'done' AND device_id IS NOT NULL",
                      {job_}, &rows, error))
        return false;
    for (const SqlRow& row : rows)
        if (row[0]) held.push_back(std::stoi(*row[0]));
    return true;
}

std::optional<int> DeviceIdLedger::FirstFree(const std::vector<int>& held) const {
    const std::set<int> taken(held.begin(), held.end());
    for (const int id : ids_)
        if (!taken.count(id)) return id;
    return std::nullopt;
}

DeviceIdDraw DeviceIdLedger::Take(int station) {
    std::lock_guard lock(mutex_);
    const auto index = static_cast<std::size_t>(station);
    const std::string holder = index < holders_.size() ? holders_[index] : std::string();
    std::optional<int> id;
    std::string error;
    const bool taken = InTransaction(error, [&] {
        std::vector<int> held;
        if (!Held(false, held, error)) return false;
        id = FirstFree(held);
        if (!id) return true;
        return db_->Execute(
            "INSERT INTO device_ids (job, device_id, state, holder, taken) VALUES (" +
                db_->Parameter(1) + ", " + db_->Parameter(2) + ", 'reserved', " +
                db_->Parameter(3) + ", " + db_->Parameter(4) + ")",
            {job_, std::to_string(*id), holder, IsoUtc(std::chrono::system_clock::now())}, nullptr,
            error);
    });
    if (!taken) return {std::nullopt, kCannotTakeText + error};
    if (!id) return {std::nullopt, IdsUsedUpText(ids_)};
    return {id, {}};
}

void DeviceIdLedger::Settle(int, int id, bool done) {
    std::lock_guard lock(mutex_);
    std::string error;
    const std::string where = " WHERE job = " + db_->Parameter(1) +
                              " AND device_id = " + db_->Parameter(2) + " AND state = 'reserved'";
    // A failure leaves the ID reserved: lost to the job, never given to two modules.
    (void)InTransaction(error, [&] {
        return db_->Execute(done ? "UPDATE device_ids SET state = 'used'" + where
                                 : "DELETE FROM device_ids" + where,
                            {job_, std::to_string(id)}, nullptr, error);
    });
}

std::optional<int> DeviceIdLedger::Next(std::string& error) {
    std::lock_guard lock(mutex_);
    std::vector<int> held;
    if (!Connected(error) || !Held(false, held, error)) return std::nullopt;
    return FirstFree(held);
}

std::vector<int> DeviceIdLedger::Used(std::string& error) {
    std::lock_guard lock(mutex_);
    std::vector<int> held;
    if (!Connected(error) || !Held(true, held, error)) return {};
    std::vector<int> used;
    for (const int id : ids_)
        if (std::find(held.begin(), held.end(), id) != held.end()) used.push_back(id);
    return used;
}

}  // namespace pellrun
