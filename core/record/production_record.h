// The production record: which module got which recordings, when, on which bench and port, how
// it was checked and why a failed one failed. One row per module attempt.
//
//   ProductionRecord::Opened opened = ProductionRecord::Open({target, localFile});
//   if (!opened.record) front.Show(RecordNotSavedMessage(opened.error));   // download goes on
//   opened.record->OnSaveFailure([&](const std::string& why) {
//   front.Show(RecordNotSavedMessage(why)); }); const std::string image = ImageSha256(plan, error);
//   // once per job RecordId id = record.Begin(start);                            // when a
//   module's pass starts record.Finish(id, end);                                       // when it
//   ends
//
// Thread-safe: several ports of one process share one object; several processes may write the
// same SQLite file. Begin and Finish never throw and wait at most five seconds for a
// file another process holds; a row that cannot be written is reported once through
// OnSaveFailure (and TakeSaveFailure), and the download goes on.
//
// Targets: a file path (SQLite, WAL, synchronous=FULL), or a postgresql:// URL (libpq). With a
// server, every change is first saved in `localFile` (SQLite) and queued there; a background
// thread sends the queue, and each open sends what an earlier run left queued before anything
// else. A row's state is sent under its unique id with its revision, so a row is stored once on
// the server however often a send is repeated. A row the server refuses for what it holds is
// kept aside (listed as undelivered) and never holds up the rows after it. Every text is stored
// as UTF-8 (see RecordText()).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/format/iso_time.h"
#include "core/record/record_types.h"

namespace pellrun {

using RecordId = std::int64_t;  // 0: the row could not be begun (Finish(0, ...) does nothing)

struct RecordTarget {
    std::string target;     // a file path, or postgresql://... (no password in it)
    std::string localFile;  // with a server: where rows wait while it cannot be reached
};

// Where a row continues in a newest-first (or oldest-first) listing.
struct RecordCursor {
    std::string started;
    std::int64_t id = 0;
    bool atStart = true;
};

class ProductionRecord {
  public:
    struct Opened {
        std::unique_ptr<ProductionRecord> record;  // null when it cannot be opened
        std::string error;                         // why, with the OS's or the server's words
    };
    static Opened Open(const RecordTarget& target);

    virtual ~ProductionRecord() = default;

    // Inserts the row of a module whose pass starts; 0 when it could not be saved.
    virtual RecordId Begin(const AttemptStart& start) = 0;
    // Completes the row `id`; `seconds` is worked out from its start. False when the end could
    // not be saved (the row then reads as interrupted), or for id 0.
    virtual bool Finish(RecordId id, const AttemptEnd& end) = 0;

    // `report` is called once, for the first row that cannot be saved, on the thread that tried
    // (a sender thread's failures to reach a server are not such failures: rows wait locally).
    virtual void OnSaveFailure(std::function<void(const std::string& reason)> report) = 0;
    // The first save failure not yet taken (at most once per store).
    virtual std::optional<std::string> TakeSaveFailure() = 0;

    // With a server: `report` is called once, the first time rows must wait on the bench
    // because the server cannot be reached or refuses the login (on the sender's thread, or at
    // once when that has already happened).
    virtual void OnHeldLocally(std::function<void(const std::string& reason)> report) = 0;

    // The id row `id` has in List() and Page(): `id` itself without a server; with one, the id
    // the server gave it, waiting up to `wait` for its delivery while the server answers; none
    // when it has not arrived.
    virtual std::optional<RecordId> ListedId(RecordId id, std::chrono::milliseconds wait) = 0;

    // Oldest first, each row handed to `row` as it is read (a record of years is never held
    // whole); with a server, the rows it refused follow. False (and `error`) when the store
    // cannot be read; a `row` returning false ends the listing early (still true).
    virtual bool Each(const RecordFilter& filter, const std::function<bool(const RecordRow&)>& row,
                      std::string& error) = 0;
    // Each() into a vector.
    bool List(const RecordFilter& filter, std::vector<RecordRow>& rows, std::string& error);
    // Up to `limit` rows after `cursor`, newest first (or oldest first); the cursor moves on.
    // With a server, the first page begins with the rows it refused.
    virtual bool Page(const RecordFilter& filter, bool newestFirst, int limit, RecordCursor& cursor,
                      std::vector<RecordRow>& rows, std::string& error) = 0;
    virtual bool Summarize(const RecordFilter& filter, RecordGrouping grouping,
                           RecordSummary& summary, std::string& error) = 0;

    // With a server: sends what is queued now; the number of rows still queued after, or -1
    // with `error` when the server cannot be reached. Without one: 0.
    virtual int SendQueued(std::string& error) = 0;

    // With a server: creates or renews the dashboard views (see record_views.h). Without one,
    // false with the reason: a file needs none.
    virtual bool CreateViews(std::string& error) = 0;

    // The target as it may be shown (never a password).
    virtual std::string Describe() const = 0;
};

// "生产记录未能保存：<reason>"
inline constexpr const char* kRecordNotSavedText = "生产记录未能保存：";
std::string RecordNotSavedMessage(const std::string& reason);

// "生产记录暂存本地：<reason>"
inline constexpr const char* kRecordHeldLocallyText = "生产记录暂存本地：";
std::string RecordHeldLocallyMessage(const std::string& reason);

// How long a module's end waits for its row to reach an answering server.
inline constexpr std::chrono::milliseconds kListedIdWait{2000};

}  // namespace pellrun
