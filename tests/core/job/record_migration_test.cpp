// A records.db written before jobs existed opens as it is: its rows read back with no job and no
// device ID, and new rows carry both.
#include <gtest/gtest.h>

#include "core/record/production_record.h"
#include "core/record/record_schema.h"
#include "core/record/sqlite_connection.h"
#include "tests/support/temp_folder.h"

namespace pellrun {
namespace {

TEST(RecordMigration, AFileFromBeforeJobsKeepsItsRowsAndTakesJobRows) {
    testing::TempFolder folder;
    const std::string file = (folder.Path() / "records.db").string();
    {
        std::string error;
        auto db = SqliteConnection::Open(file, error);
        ASSERT_TRUE(db) << error;
        ASSERT_TRUE(ExecuteAll(
            *db,
            {"CREATE TABLE attempts (id INTEGER PRIMARY KEY AUTOINCREMENT, uid text NOT NULL "
             "UNIQUE, revision INTEGER NOT NULL DEFAULT 1, started text NOT NULL, ended text, "
             "station text NOT NULL, port text NOT NULL, socket text, operator text, batch text, "
             "folder text NOT NULL, image_sha256 text, recordings INTEGER, bytes INTEGER, baud "
             "INTEGER, verify text, outcome text, repairs INTEGER, first_difference INTEGER, file "
             "text, error text, seconds REAL, version text)",
             "CREATE INDEX attempts_started ON attempts (started, id)",
             "CREATE INDEX attempts_outcome ON attempts (outcome)",
             "CREATE TABLE outbox (attempt_id INTEGER PRIMARY KEY, revision INTEGER NOT NULL)",
             "INSERT INTO attempts (uid, started, ended, station, port, folder, outcome) VALUES "
             "('u1', '2026-12-14T10:00:00.000Z', '2026-12-14T10:01:00.000Z', 'bench', 'p1', "
             "'/srv/rec', 'done')",
             "PRAGMA user_version = 1"},
            error))
            << error;
    }

    auto opened = ProductionRecord::Open({file, {}});
    ASSERT_TRUE(opened.record) << opened.error;
    AttemptStart start;
    start.station = "bench";
    start.port = "p2";
    start.folder = "/srv/rec";
    start.job = "门铃";
    start.jobSha256 = std::string(64, 'e');
    AttemptEnd end;
    end.deviceId = 17;
    ASSERT_TRUE(opened.record->Finish(opened.record->Begin(start), end));

    std::vector<RecordRow> rows;
    std::string error;
    ASSERT_TRUE(opened.record->List({}, rows, error)) << error;
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].port, "p1");
    EXPECT_EQ(rows[0].outcome, RecordOutcome::Done);
    EXPECT_EQ(rows[0].job, "");
    EXPECT_FALSE(rows[0].deviceId);
    EXPECT_EQ(rows[1].job, "门铃");
    EXPECT_EQ(rows[1].jobSha256, std::string(64, 'e'));
    EXPECT_EQ(rows[1].deviceId, 17);

    RecordFilter byJob;
    byJob.job = "门铃";
    ASSERT_TRUE(opened.record->List(byJob, rows, error)) << error;
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].port, "p2");
    RecordSummary summary;
    ASSERT_TRUE(opened.record->Summarize({}, RecordGrouping::Job, summary, error)) << error;
    ASSERT_EQ(summary.groups.size(), 2u);
    EXPECT_EQ(summary.groups[0].group, "");
    EXPECT_EQ(summary.groups[1].group, "门铃");
    EXPECT_EQ(summary.groups[1].Count(RecordOutcome::Done), 1);
}

}  // namespace
}  // namespace pellrun
