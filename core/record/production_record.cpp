#include "core/record/production_record.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <ctime>
#include <mutex>
#include <random>
#include <thread>

#include "core/record/postgres_connection.h"
#include "core/record/record_queries.h"
#include "core/record/record_schema.h"
#include "core/record/record_text.h"
#include "core/record/record_views.h"
#include "core/record/sqlite_connection.h"

namespace pellrun {

namespace {

// The columns a row is written with, in the order of RowValues().
constexpr const char* kWrittenColumns =
    "uid, revision, started, ended, station, port, socket, operator, batch, folder, image_sha256, "
    "recordings, audio_bytes, baud, verify_asked, outcome, repairs, first_difference, file, error, "
    "seconds, "
    "version, line_error_rate, job, job_sha256, device_id, serial";
constexpr int kWrittenColumnCount = 27;
constexpr int kSendBatch = 200;
constexpr auto kRetryInterval = std::chrono::seconds(2);

// A rate as SQL takes it, to the precision it was measured with.
std::string RateText(double rate) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", rate);
    return text;
}

SqlValue Optional(const std::string& text) {
    return text.empty() ? SqlValue() : SqlValue(RecordText(text));
}

// Four 32-bit words give 32 hex digits, each word written lowest digit first (0x1234abcd becomes
// "dcba4321"). The server matches rows by this id, since local row ids of different files can
// coincide.
std::string NewUid() {
    std::random_device random;
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string uid;
    for (int i = 0; i < 4; ++i) {
        std::uint32_t word = random();
        for (int j = 0; j < 8; ++j, word >>= 4)
            uid += kDigits[word & 15];
    }
    return uid;
}

// kWrittenColumns with `prefix` before each.
std::string Qualified(const std::string& prefix) {
    std::string out;
    const std::string columns = kWrittenColumns;
    for (std::size_t start = 0; start < columns.size();) {
        // "a." gives "a.uid, a.revision, ...". After the last name find returns npos; min turns
        // that into the size, so start passes the end and the loop stops.
        const auto comma = std::min(columns.find(", ", start), columns.size());
        out += (out.empty() ? "" : ", ") + prefix + columns.substr(start, comma - start);
        start = comma + 2;
    }
    return out;
}

// A default-constructed time, the clock's epoch, stands for "not given".
RecordClock::time_point OrNow(RecordClock::time_point time) {
    return time == RecordClock::time_point{} ? RecordClock::now() : time;
}

// "2026-12-16T11:48:01.123Z" back to a time; the epoch when it does not parse.
RecordClock::time_point ParseIsoUtc(const std::string& text) {
    std::tm parts{};
    int milliseconds = 0;
    // Six fields are enough: a time without a fraction parses with 0 ms.
    if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d.%3dZ", &parts.tm_year, &parts.tm_mon,
                    &parts.tm_mday, &parts.tm_hour, &parts.tm_min, &parts.tm_sec,
                    &milliseconds) < 6)
        return {};
    // tm counts years from 1900 and months from 0, so 2026-12 becomes 126 and 11. The conversion
    // below reads the parts as UTC; mktime would shift them by the local zone.
    parts.tm_year -= 1900;
    parts.tm_mon -= 1;
#ifdef _WIN32
    const std::time_t seconds = _mkgmtime(&parts);
#else
    const std::time_t seconds = timegm(&parts);
#endif
    return RecordClock::from_time_t(seconds) + std::chrono::milliseconds(milliseconds);
}

// One store over a local SQLite file, and optionally a server the file's queue goes to.
class SqlRecord : public ProductionRecord {
  public:
    // An empty `serverUrl` means file only: Queue and WakeSender then do nothing, and reads go to
    // the file.
    SqlRecord(std::unique_ptr<SqliteConnection> local, std::string localPath, std::string serverUrl,
              std::string shown)
        : local_(std::move(local)),
          localPath_(std::move(localPath)),
          serverUrl_(std::move(serverUrl)),
          shown_(std::move(shown)) {}

    ~SqlRecord() override {
        if (sender_.joinable()) {
            {
                std::lock_guard lock(wakeMutex_);
                stopping_ = true;
            }
            delivered_.notify_all();
            wake_.notify_all();
            sender_.join();
        }
    }

    // With a server: starts the sender, which connects, prepares the server's tables and sends
    // what earlier runs left queued before anything else. Opening never waits for the server;
    // one that cannot be reached is no failure: rows wait locally.
    void StartSending() {
        woken_ = true;
        sender_ = std::thread([this] { SendLoop(); });
    }

    RecordId Begin(const AttemptStart& start) override {
        std::vector<SqlValue> values = {NewUid(),
                                        "1",
                                        IsoUtc(OrNow(start.started)),
                                        {},
                                        RecordText(start.station),
                                        RecordText(start.port),
                                        Optional(start.socket),
                                        Optional(start.operatorName),
                                        Optional(start.batch),
                                        RecordText(start.folder),
                                        Optional(start.imageSha256),
                                        std::to_string(start.recordings),
                                        std::to_string(start.audioBytes),
                                        std::to_string(start.baud),
                                        Optional(start.verifyAsked),
                                        {},
                                        {},
                                        {},
                                        {},
                                        {},
                                        {},
                                        Optional(start.version),
                                        {},
                                        Optional(start.job),
                                        Optional(start.jobSha256),
                                        {},
                                        Optional(start.serial)};
        std::string placeholders;
        for (int i = 1; i <= kWrittenColumnCount; ++i)
            placeholders += (i > 1 ? ", " : "") + local_->Parameter(i);
        std::vector<SqlRow> inserted;
        std::string error;
        {
            std::lock_guard lock(localMutex_);
            const bool saved = InTransaction(error, [&] {
                return local_->Execute(std::string("INSERT INTO attempts (") + kWrittenColumns +
                                           ") VALUES (" + placeholders + ") RETURNING id",
                                       values, &inserted, error) &&
                       !inserted.empty() && Queue(*inserted[0][0], error);
            });
            if (!saved) {
                Failed(error);
                return 0;
            }
        }
        WakeSender();
        return std::stoll(*inserted[0][0]);
    }

    bool Finish(RecordId id, const AttemptEnd& end) override {
        if (id <= 0) return false;
        const RecordClock::time_point ended = OrNow(end.ended);
        std::string error;
        {
            std::lock_guard lock(localMutex_);
            const bool saved = InTransaction(error, [&] {
                std::vector<SqlRow> started;
                if (!local_->Execute("SELECT started FROM attempts WHERE id = ?1",
                                     {std::to_string(id)}, &started, error))
                    return false;
                if (started.empty() || !started[0][0]) {
                    error = "row " + std::to_string(id) + " is missing";
                    return false;
                }
                const double seconds =
                    std::chrono::duration<double>(ended - ParseIsoUtc(*started[0][0])).count();
                return local_->Execute(
                           "UPDATE attempts SET ended = ?1, outcome = ?2, repairs = ?3, "
                           "first_difference = ?4, file = ?5, error = ?6, seconds = ?7, "
                           "line_error_rate = ?8, device_id = ?10, revision = revision + 1 "
                           "WHERE id = ?9",
                           {IsoUtc(ended), RecordOutcomeName(end.outcome),
                            std::to_string(end.repairs),
                            end.firstDifference ? SqlValue(std::to_string(*end.firstDifference))
                                                : SqlValue(),
                            Optional(end.file), Optional(end.error), std::to_string(seconds),
                            end.lineErrorRate ? SqlValue(RateText(*end.lineErrorRate)) : SqlValue(),
                            std::to_string(id),
                            end.deviceId ? SqlValue(std::to_string(*end.deviceId)) : SqlValue()},
                           nullptr, error) &&
                       Queue(std::to_string(id), error);
            });
            if (!saved) {
                Failed(error);
                return false;
            }
        }
        WakeSender();
        return true;
    }

    void OnSaveFailure(std::function<void(const std::string&)> report) override {
        // A failure from before this call is not replayed to `report`; it can still be fetched
        // with TakeSaveFailure.
        std::lock_guard lock(failureMutex_);
        report_ = std::move(report);
    }

    std::optional<std::string> TakeSaveFailure() override {
        std::lock_guard lock(failureMutex_);
        std::optional<std::string> failure = std::move(untaken_);
        // A moved-from optional still holds a value, so without the reset the next call would
        // return a leftover string.
        untaken_.reset();
        return failure;
    }

    void OnHeldLocally(std::function<void(const std::string&)> report) override {
        std::optional<std::string> already;
        {
            std::lock_guard lock(failureMutex_);
            if (heldReported_ && heldReason_) already = heldReason_;
            heldReport_ = std::move(report);
            if (already) heldReport_(*already);
        }
    }

    std::optional<RecordId> ListedId(RecordId id, std::chrono::milliseconds wait) override {
        if (id <= 0) return std::nullopt;
        if (serverUrl_.empty()) return id;
        const auto deadline = std::chrono::steady_clock::now() + wait;
        std::unique_lock lock(wakeMutex_);
        for (;;) {
            // A delivery after this look is counted, so the wait below cannot miss it.
            const std::uint64_t seen = deliveries_;
            lock.unlock();
            const Delivery delivery = DeliveryOf(id);
            lock.lock();
            if (delivery.serverId) return delivery.serverId;
            if (delivery.refused || serverAway_ || stopping_) return std::nullopt;
            if (!delivered_.wait_until(lock, deadline,
                                       [&] { return deliveries_ != seen || stopping_; })) {
                lock.unlock();
                return DeliveryOf(id).serverId;
            }
        }
    }

    bool Each(const RecordFilter& filter, const std::function<bool(const RecordRow&)>& row,
              std::string& error) override {
        bool more = true;
        const auto sink = [&](const RecordRow& found) { return more = row(found); };
        if (!Read(error, [&](SqlConnection& db) { return QueryEach(db, filter, sink, error); }))
            return false;
        if (serverUrl_.empty() || !more) return true;
        std::lock_guard lock(localMutex_);
        return QueryUndelivered(*local_, filter, sink, error);
    }

    bool Page(const RecordFilter& filter, bool newestFirst, int limit, RecordCursor& cursor,
              std::vector<RecordRow>& rows, std::string& error) override {
        std::vector<RecordRow> undelivered;
        if (!serverUrl_.empty() && cursor.atStart) {
            std::lock_guard lock(localMutex_);
            if (!QueryUndelivered(
                    *local_, filter,
                    [&](const RecordRow& found) {
                        undelivered.push_back(found);
                        return true;
                    },
                    error))
                return false;
        }
        if (!Read(error, [&](SqlConnection& db) {
                return QueryPage(db, filter, newestFirst, limit, cursor, rows, error);
            }))
            return false;
        rows.insert(rows.begin(), undelivered.begin(), undelivered.end());
        return true;
    }

    bool Summarize(const RecordFilter& filter, RecordGrouping grouping, RecordSummary& summary,
                   std::string& error) override {
        return Read(error, [&](SqlConnection& db) {
            return QuerySummary(db, filter, grouping, summary, error);
        });
    }

    int SendQueued(std::string& error) override {
        if (serverUrl_.empty()) return 0;
        // Keeps the sender thread, reads and direct calls from using server_ together. The result
        // is 0 once the queue is empty and -1 on any failure.
        std::lock_guard lock(serverMutex_);
        return SendQueuedLocked(error);
    }

    bool CreateViews(std::string& error) override {
        if (serverUrl_.empty()) {
            error =
                "dashboard views are made on a PostgreSQL record (postgresql://...); this "
                "record is a file";
            return false;
        }
        std::lock_guard lock(serverMutex_);
        if (!Connected(error)) return false;
        if (ExecuteAll(*server_, RecordViewStatements(), error)) return true;
        if (server_->Broken()) server_.reset();
        return false;
    }

    std::string Describe() const override { return shown_; }

  private:
    // Runs `work` and commits if it returns true, else rolls back. The caller must hold
    // localMutex_, and `work` should put its reason in `error`.
    template <typename Work>
    bool InTransaction(std::string& error, Work work) {
        // IMMEDIATE takes SQLite's write lock up front, so Finish's SELECT and UPDATE see the same
        // row even when another process writes to the file.
        if (!local_->Execute("BEGIN IMMEDIATE", {}, nullptr, error)) return false;
        if (work() && local_->Execute("COMMIT", {}, nullptr, error)) return true;
        // The rollback gets its own string so that `error` keeps the first reason.
        std::string ignored;
        local_->Execute("ROLLBACK", {}, nullptr, ignored);
        return false;
    }

    // With a server, the row's present revision is queued for sending in the same transaction;
    // a new revision of a row the server refused is offered to it again.
    bool Queue(const std::string& id, std::string& error) {
        if (serverUrl_.empty()) return true;
        return local_->Execute(
            "INSERT INTO outbox (attempt_id, revision) SELECT id, revision FROM attempts "
            "WHERE id = ?1 ON CONFLICT (attempt_id) DO UPDATE SET revision = excluded.revision, "
            "refused = NULL",
            {id}, nullptr, error);
    }

    struct Delivery {
        std::optional<RecordId> serverId;
        bool refused = false;
    };

    Delivery DeliveryOf(RecordId id) {
        std::vector<SqlRow> found;
        std::string error;
        std::lock_guard lock(localMutex_);
        if (!local_->Execute("SELECT a.server_id, o.refused FROM attempts a LEFT JOIN outbox o "
                             "ON o.attempt_id = a.id WHERE a.id = ?1",
                             {std::to_string(id)}, &found, error) ||
            found.empty())
            return {};
        Delivery delivery;
        if (found[0][0]) delivery.serverId = std::stoll(*found[0][0]);
        delivery.refused = found[0][1].has_value();
        return delivery;
    }

    // The server cannot be reached or refuses us: said once, rows wait on the bench.
    void HeldLocally(const std::string& reason) {
        {
            std::lock_guard lock(wakeMutex_);
            serverAway_ = true;
            ++deliveries_;
        }
        delivered_.notify_all();
        std::lock_guard lock(failureMutex_);
        if (heldReported_) return;
        heldReported_ = true;
        heldReason_ = reason;
        if (heldReport_) heldReport_(reason);
    }

    void Delivered() {
        {
            std::lock_guard lock(wakeMutex_);
            ++deliveries_;
        }
        delivered_.notify_all();
    }

    void Answering() {
        {
            std::lock_guard lock(wakeMutex_);
            serverAway_ = false;
            ++deliveries_;
        }
        delivered_.notify_all();
    }

    void Failed(const std::string& reason) {
        std::function<void(const std::string&)> report;
        {
            std::lock_guard lock(failureMutex_);
            // The flag is never cleared, so a full disk is reported for the first row and not for
            // each one after it.
            if (failureReported_) return;
            failureReported_ = true;
            untaken_ = reason;
            report = report_;
        }
        // Called outside failureMutex_, so the report may use TakeSaveFailure. Begin and Finish
        // still hold localMutex_ here, so the report must not call them: it would wait for itself.
        if (report) report(reason);
    }

    template <typename Query>
    bool Read(std::string& error, Query query) {
        if (serverUrl_.empty()) {
            // The reader belongs to this call while the query runs, without readersMutex_, so
            // several reads can go on at once; the pool grows only when no idle reader is left.
            std::unique_ptr<SqliteConnection> reader = TakeReader(error);
            if (!reader) return false;
            const bool read = query(*reader);
            std::lock_guard lock(readersMutex_);
            readers_.push_back(std::move(reader));
            return read;
        }
        std::lock_guard lock(serverMutex_);
        std::string unsent;
        // Sent first so that the answer includes this program's latest rows. A failed send does
        // not end the read, but without a connection there is no answer: the local file is not
        // used instead.
        SendQueuedLocked(unsent);
        if (!Connected(error)) return false;
        if (query(*server_)) return true;
        // An SQL error on a live link keeps the connection; only a lost one is dropped, and the
        // next call connects anew.
        if (server_->Broken()) server_.reset();
        return false;
    }

    // Reads have connections of their own: in write-ahead-log mode they never wait for a write
    // nor hold one up, so a long summary in the window never delays a download's row.
    std::unique_ptr<SqliteConnection> TakeReader(std::string& error) {
        {
            std::lock_guard lock(readersMutex_);
            if (!readers_.empty()) {
                auto reader = std::move(readers_.back());
                readers_.pop_back();
                return reader;
            }
        }
        return SqliteConnection::Open(localPath_, error);
    }

    bool Connected(std::string& error) {
        // The caller must hold serverMutex_. A link that died while idle still passes here; the
        // next statement on it fails, and the call after that reconnects.
        if (server_ && !server_->Broken()) return true;
        server_ = PostgresConnection::Connect(serverUrl_, error);
        // Repeated for each new connection. If the tables cannot be prepared the connection is
        // dropped, so no later call takes it for ready.
        if (server_ && !PrepareRecordSchema(*server_, error)) server_.reset();
        return server_ != nullptr;
    }

    int SendQueuedLocked(std::string& error) {
        if (!Connected(error)) {
            HeldLocally(error);
            return -1;
        }
        Answering();
        for (;;) {
            std::vector<SqlRow> queued;
            {
                std::lock_guard lock(localMutex_);
                if (!local_->Execute("SELECT a.id, " + Qualified("a.") +
                                         " FROM outbox o JOIN attempts a ON a.id = o.attempt_id "
                                         "WHERE o.refused IS NULL ORDER BY o.attempt_id LIMIT " +
                                         std::to_string(kSendBatch),
                                     {}, &queued, error))
                    return -1;
            }
            if (queued.empty()) return 0;
            for (const SqlRow& row : queued) {
                if (stopping_) return Unsent(error);
                std::optional<std::string> serverId;
                if (!SendRow(row, serverId, error)) {
                    if (!server_->Broken() && server_->RefusedData()) {
                        if (!SetAside(row, error)) return -1;
                        continue;
                    }
                    if (server_->Broken()) server_.reset();
                    HeldLocally(error);
                    return -1;
                }
                {
                    std::lock_guard lock(localMutex_);
                    // A row changed since it was read stays queued with its newer revision.
                    if (!local_->Execute(
                            "DELETE FROM outbox WHERE attempt_id = ?1 AND revision = ?2",
                            {row[0], row[2]}, nullptr, error) ||
                        !local_->Execute("UPDATE attempts SET server_id = ?1 WHERE id = ?2",
                                         {serverId, row[0]}, nullptr, error))
                        return -1;
                }
                Delivered();
            }
        }
    }

    // The rows still queued, when the record closes in the middle of a delivery.
    int Unsent(std::string& error) {
        std::vector<SqlRow> count;
        std::lock_guard lock(localMutex_);
        if (!local_->Execute("SELECT count(*) FROM outbox WHERE refused IS NULL", {}, &count,
                             error) ||
            count.empty() || !count[0][0])
            return -1;
        return static_cast<int>(std::stoll(*count[0][0]));
    }

    // The server refused this revision of the row for what it holds: it stays on the bench with
    // the server's reason, and the rows after it go on.
    bool SetAside(const SqlRow& row, const std::string& reason) {
        std::string error;
        std::lock_guard lock(localMutex_);
        return local_->Execute(
            "UPDATE outbox SET refused = ?1 WHERE attempt_id = ?2 AND revision = ?3",
            {reason, row[0], row[2]}, nullptr, error);
    }

    // Inserts the row on the server, or brings it up to this revision; an older revision never
    // overwrites a newer one. `serverId`: the row's id there.
    bool SendRow(const SqlRow& row, std::optional<std::string>& serverId, std::string& error) {
        const std::vector<SqlValue> values(row.begin() + 1, row.end());
        std::string placeholders, updates;
        const std::string columns = kWrittenColumns;
        std::size_t start = 0;
        for (int i = 1; i <= kWrittenColumnCount; ++i) {
            placeholders += (i > 1 ? ", " : "") + server_->Parameter(i);
            const auto comma = columns.find(", ", start);
            const std::string column = columns.substr(start, comma - start);
            start = comma + 2;
            if (column != "uid")
                updates += (updates.empty() ? "" : ", ") + column + " = excluded." + column;
        }
        std::vector<SqlRow> ids;
        if (!server_->Execute(std::string("INSERT INTO attempts (") + kWrittenColumns +
                                  ") VALUES (" + placeholders +
                                  ") ON CONFLICT (uid) DO UPDATE SET " + updates +
                                  " WHERE attempts.revision < excluded.revision RETURNING id",
                              values, &ids, error))
            return false;
        // A newer revision already there updates nothing and returns nothing.
        if (ids.empty() &&
            !server_->Execute("SELECT id FROM attempts WHERE uid = $1", {values[0]}, &ids, error))
            return false;
        if (!ids.empty()) serverId = ids[0][0];
        return true;
    }

    void WakeSender() {
        if (serverUrl_.empty()) return;
        {
            std::lock_guard lock(wakeMutex_);
            // The flag remembers a wake that comes while the sender is busy; a notify alone would
            // be lost then.
            woken_ = true;
        }
        wake_.notify_all();
    }

    // Sends whenever a row changes; while the server cannot be reached, tries again now and then.
    void SendLoop() {
        bool waiting = false;  // rows are queued that the server has not taken
        std::unique_lock lock(wakeMutex_);
        for (;;) {
            if (waiting) {
                wake_.wait_for(lock, kRetryInterval, [this] { return woken_ || stopping_; });
            } else {
                wake_.wait(lock, [this] { return woken_ || stopping_; });
            }
            if (stopping_) return;
            // Cleared before the send, not after: a row saved during it sets the flag again and
            // brings another round.
            woken_ = false;
            // Sending with wakeMutex_ held would make Begin and Finish wait for the server in
            // WakeSender.
            lock.unlock();
            std::string error;
            // Any failure, local or on the server, turns on the two-second retry; an emptied queue
            // goes back to waiting for a wake.
            waiting = SendQueued(error) != 0;
            lock.lock();
        }
    }

    // Statements run on it only under localMutex_.
    std::unique_ptr<SqliteConnection> local_;
    std::mutex localMutex_;
    std::string localPath_;
    std::mutex readersMutex_;
    // Idle readers only; one in use is owned by its Read call.
    std::vector<std::unique_ptr<SqliteConnection>> readers_;
    std::string serverUrl_;
    // Guarded by serverMutex_; null until a connection succeeds and again after one is dropped.
    std::unique_ptr<PostgresConnection> server_;
    std::mutex serverMutex_;
    std::string shown_;

    std::mutex failureMutex_;
    bool failureReported_ = false;
    std::optional<std::string> untaken_;
    std::function<void(const std::string&)> report_;
    bool heldReported_ = false;
    std::optional<std::string> heldReason_;
    std::function<void(const std::string&)> heldReport_;

    std::thread sender_;
    std::mutex wakeMutex_;
    std::condition_variable wake_;
    std::condition_variable delivered_;  // a row reached the server, or it went away
    std::uint64_t deliveries_ = 0;       // rows delivered, and changes of the server's state
    bool woken_ = false;
    std::atomic<bool> stopping_{false};
    bool serverAway_ = false;
};

}  // namespace

ProductionRecord::Opened ProductionRecord::Open(const RecordTarget& target) {
    Opened opened;
    const bool server = IsServerTarget(target.target);
    if (server) {
        opened.error = ServerUrlRefusal(target.target);
        if (!opened.error.empty()) return opened;
    }
    const std::string localPath = server ? target.localFile : target.target;
    if (localPath.empty()) {
        opened.error = "no file to keep the record in";
        return opened;
    }
    auto local = SqliteConnection::Open(localPath, opened.error);
    if (!local) return opened;
    if (!PrepareRecordSchema(*local, opened.error)) {
        opened.error = localPath + ": " + opened.error;
        return opened;
    }
    auto record = std::make_unique<SqlRecord>(std::move(local), localPath,
                                              server ? target.target : "", target.target);
    if (server) record->StartSending();
    opened.record = std::move(record);
    return opened;
}

std::string RecordNotSavedMessage(const std::string& reason) {
    return kRecordNotSavedText + reason;
}

std::string RecordHeldLocallyMessage(const std::string& reason) {
    return kRecordHeldLocallyText + reason;
}

bool ProductionRecord::List(const RecordFilter& filter, std::vector<RecordRow>& rows,
                            std::string& error) {
    rows.clear();
    return Each(
        filter,
        [&](const RecordRow& row) {
            rows.push_back(row);
            return true;
        },
        error);
}

}  // namespace pellrun
