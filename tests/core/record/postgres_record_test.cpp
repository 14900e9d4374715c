// The record on a PostgreSQL server of the test's own: rows arrive; while the server is away they
// wait in the local file and arrive once when it answers again.
#include <future>

#include "core/record/station_record.h"
#include "tests/core/record/record_fixture.h"
#include "tests/core/record/serial_checks.h"
#include "tests/support/postgres_server.h"

namespace pellrun::testing {
namespace {

class PostgresRecord : public RecordFixture {
  protected:
    static void SetUpTestSuite() { server_ = StartSuiteServer(); }
    static void TearDownTestSuite() {
        if (server_) server_->Thaw();
        delete server_;
        server_ = nullptr;
    }
    void SetUp() override {
        if (!server_) GTEST_SKIP() << kNoPostgresServer;
        server_->Thaw();
        server_->Start();
        server_->Query(
            "DROP TABLE IF EXISTS attempts CASCADE; DROP TABLE IF EXISTS pellrun_schema");
    }

    std::unique_ptr<ProductionRecord> OpenServer() {
        auto opened = ProductionRecord::Open({server_->Url(), File()});
        EXPECT_TRUE(opened.record) << opened.error;
        return std::move(opened.record);
    }

    int ServerRows(const std::string& where = "true") {
        const std::string count = server_->Query("SELECT count(*) FROM attempts WHERE " + where);
        return count.empty() ? -1 : std::stoi(count);
    }

    static PostgresServer* server_;
};

PostgresServer* PostgresRecord::server_ = nullptr;

class EndRecorder : public StationObserver {
  public:
    void ModuleEnded(int, const ModuleEnd& end) override { ends.push_back(end); }
    std::vector<ModuleEnd> ends;
};

TEST_F(PostgresRecord, RowsArriveWithTheirFields) {
    auto record = OpenServer();
    ASSERT_TRUE(record);
    const RecordId done = record->Begin(StartOf("p1"));
    record->Finish(done, EndOf(RecordOutcome::Done));
    const RecordId failed = record->Begin(StartOf("p2"));
    AttemptEnd end = EndOf(RecordOutcome::Failed);
    end.firstDifference = 0x0014FF;
    end.file = "B.wav";
    end.error = "校验失败";
    record->Finish(failed, end);
    record->Begin(StartOf("p3"));  // left unfinished

    std::vector<RecordRow> rows;
    std::string error;
    ASSERT_TRUE(record->List({}, rows, error)) << error;  // sends what is queued first
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].outcome, RecordOutcome::Done);
    EXPECT_EQ(rows[0].operatorName, "王工");
    EXPECT_EQ(rows[0].folder, "/srv/语音");
    EXPECT_EQ(rows[1].outcome, RecordOutcome::Failed);
    EXPECT_EQ(rows[1].firstDifference, 0x0014FFu);
    EXPECT_EQ(rows[1].file, "B.wav");
    EXPECT_EQ(rows[1].error, "校验失败");
    EXPECT_EQ(rows[2].outcome, RecordOutcome::Interrupted);
    EXPECT_FALSE(rows[2].ended);

    RecordSummary summary;
    ASSERT_TRUE(record->Summarize({}, RecordGrouping::Port, summary, error)) << error;
    EXPECT_EQ(summary.total.attempts, 3);
    EXPECT_EQ(summary.groups.size(), 3u);
    EXPECT_EQ(ServerRows(), 3);
}

TEST_F(PostgresRecord, RowsQueuedWhileTheServerIsAwayArriveOnce) {
    {
        auto record = OpenServer();
        ASSERT_TRUE(record);
        for (int i = 0; i < 3; ++i)
            record->Finish(record->Begin(StartOf("before")), EndOf(RecordOutcome::Done));
        std::string error;
        EXPECT_EQ(record->SendQueued(error), 0) << error;
        server_->Stop();
        const RecordId running = record->Begin(StartOf("during"));
        for (int i = 0; i < 4; ++i)
            record->Finish(record->Begin(StartOf("during")), EndOf(RecordOutcome::Done));
        record->Finish(running, EndOf(RecordOutcome::Stopped));
        EXPECT_EQ(record->SendQueued(error), -1);
        EXPECT_FALSE(error.empty());
        EXPECT_FALSE(record->TakeSaveFailure());  // kept locally: nothing was lost
    }
    ASSERT_TRUE(server_->Start());
    EXPECT_EQ(ServerRows(), 3);
    // The next command that opens the record sends the queue first.
    for (int open = 0; open < 2; ++open) {
        auto record = OpenServer();
        ASSERT_TRUE(record);
        std::vector<RecordRow> rows;
        std::string error;
        ASSERT_TRUE(record->List({}, rows, error)) << error;
        EXPECT_EQ(rows.size(), 8u);
    }
    EXPECT_EQ(ServerRows(), 8);
    EXPECT_EQ(ServerRows("port = 'during' AND outcome = 'done'"), 4);
    EXPECT_EQ(ServerRows("port = 'during' AND outcome = 'stopped'"), 1);
    EXPECT_EQ(ServerRows("outcome IS NULL"), 0);
}

// The background sender delivers a row's end without anyone asking.
TEST_F(PostgresRecord, TheSenderDeliversWhileTheRecordIsOpen) {
    auto record = OpenServer();
    ASSERT_TRUE(record);
    record->Finish(record->Begin(StartOf("p1")), EndOf(RecordOutcome::Unverified));
    for (int waited = 0; waited < 200 && ServerRows("outcome = 'unverified'") != 1; ++waited)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(ServerRows("outcome = 'unverified'"), 1);
}

TEST_F(PostgresRecord, AnUnreachableServerStillKeepsRows) {
    const std::string url = "postgresql:///postgres?host=/nonexistent&user=pellrun";
    auto opened = ProductionRecord::Open({url, File()});
    ASSERT_TRUE(opened.record) << opened.error;
    const RecordId id = opened.record->Begin(StartOf("p1"));
    EXPECT_GT(id, 0);
    opened.record->Finish(id, EndOf(RecordOutcome::Done));
    EXPECT_FALSE(opened.record->TakeSaveFailure());
    std::vector<RecordRow> rows;
    std::string error;
    EXPECT_FALSE(opened.record->List({}, rows, error));
    EXPECT_NE(error.find("nonexistent"), std::string::npos) << error;
}

// Waits for the first report of a callback; the text, or nothing after `seconds`.
class Reported {
  public:
    std::function<void(const std::string&)> Callback() {
        return [this](const std::string& reason) {
            std::lock_guard lock(mutex_);
            ++count_;
            if (count_ == 1) promise_.set_value(reason);
        };
    }
    std::optional<std::string> Wait(int seconds) {
        if (future_.wait_for(std::chrono::seconds(seconds)) != std::future_status::ready)
            return std::nullopt;
        return future_.get();
    }
    int Count() {
        std::lock_guard lock(mutex_);
        return count_;
    }

  private:
    std::mutex mutex_;
    int count_ = 0;
    std::promise<std::string> promise_;
    std::future<std::string> future_ = promise_.get_future();
};

TEST_F(PostgresRecord, AnUnreachableServerIsSaidOnceWithItsReason) {
    const std::string url = "postgresql:///postgres?host=/nonexistent&user=pellrun";
    auto opened = ProductionRecord::Open({url, File()});
    ASSERT_TRUE(opened.record) << opened.error;
    Reported held;
    opened.record->OnHeldLocally(held.Callback());
    const std::optional<std::string> reason = held.Wait(30);
    ASSERT_TRUE(reason);
    EXPECT_NE(reason->find("nonexistent"), std::string::npos) << *reason;
    EXPECT_EQ(RecordHeldLocallyMessage(*reason), "生产记录暂存本地：" + *reason);
    for (int i = 0; i < 3; ++i)
        opened.record->Finish(opened.record->Begin(StartOf("p1")), EndOf(RecordOutcome::Done));
    std::string error;
    EXPECT_EQ(opened.record->SendQueued(error), -1);
    EXPECT_EQ(held.Count(), 1);
}

// Text that is not UTF-8 reaches the server readable; a row the server refuses for what it
// holds is kept aside, listed as undelivered, and the rows after it arrive.
TEST_F(PostgresRecord, OneRefusedRowNeverHoldsUpTheRest) {
    auto record = OpenServer();
    ASSERT_TRUE(record);
    std::string error;
    ASSERT_EQ(record->SendQueued(error), 0) << error;  // the server's tables exist
    server_->Query("ALTER TABLE attempts ADD CONSTRAINT no_test_batch CHECK (batch <> 'X-1')");

    AttemptStart gbk = StartOf("p1");
    gbk.folder = "/srv/\xD3\xEF\xD2\xF4";  // 语音 in GBK
    gbk.operatorName = "王\xFF";
    record->Finish(record->Begin(gbk), EndOf(RecordOutcome::Done));
    AttemptStart refused = StartOf("p2");
    refused.batch = "X-1";
    const RecordId kept = record->Begin(refused);
    record->Finish(kept, EndOf(RecordOutcome::Failed));
    record->Finish(record->Begin(StartOf("p3")), EndOf(RecordOutcome::Done));

    EXPECT_EQ(record->SendQueued(error), 0) << error;
    EXPECT_EQ(ServerRows(), 2);
    EXPECT_EQ(ServerRows("port = 'p3'"), 1);
    EXPECT_EQ(server_->Query("SELECT folder || '|' || operator FROM attempts WHERE port = 'p1'"),
              "/srv/\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD|王\xEF\xBF\xBD\n");

    const std::vector<RecordRow> rows = All(*record);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[2].port, "p2");
    ASSERT_TRUE(rows[2].undelivered);
    EXPECT_NE(rows[2].undelivered->find("no_test_batch"), std::string::npos)
        << *rows[2].undelivered;
    EXPECT_FALSE(rows[0].undelivered);
    RecordCursor cursor;
    std::vector<RecordRow> page;
    ASSERT_TRUE(record->Page({}, true, 10, cursor, page, error)) << error;
    ASSERT_EQ(page.size(), 3u);
    EXPECT_TRUE(page[0].undelivered);
    EXPECT_FALSE(record->ListedId(kept, std::chrono::milliseconds(100)));
    EXPECT_FALSE(record->TakeSaveFailure());
}

// The row a module's end names is the row the server's listing shows, though another bench
// filled the server first.
TEST_F(PostgresRecord, AModulesRowIsTheIdTheListingShows) {
    {
        auto other = ProductionRecord::Open({server_->Url(), File() + ".other"});
        ASSERT_TRUE(other.record) << other.error;
        for (int i = 0; i < 3; ++i)
            other.record->Finish(other.record->Begin(StartOf("other")), EndOf(RecordOutcome::Done));
        std::string error;
        ASSERT_EQ(other.record->SendQueued(error), 0) << error;
    }
    auto record = OpenServer();
    ASSERT_TRUE(record);
    EndRecorder front;
    StationRecord station(*record, front, StartOf(""), {"/dev/ttyUSB0"}, {""});
    station.WaitForListedIdsUpTo(std::chrono::seconds(60));  // a loaded machine's server is slow
    station.ModuleStarted(0, 1);
    station.ModuleEnded(0, ModuleEnd{});
    ASSERT_EQ(front.ends.size(), 1u);
    ASSERT_TRUE(front.ends[0].recordId);
    RecordFilter mine;
    mine.port = "/dev/ttyUSB0";
    const std::vector<RecordRow> rows = All(*record, mine);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].id, *front.ends[0].recordId);
    // The server's id, after the other bench's three, not this bench's local 1; a sequence may
    // skip numbers (an insert retried on a slow server), so only its order is certain.
    EXPECT_GT(rows[0].id, 3);
}

TEST_F(PostgresRecord, ASummaryOfTheWholeRecord) {
    auto record = OpenServer();
    ASSERT_TRUE(record);
    record->Finish(record->Begin(StartOf("p1")), EndOf(RecordOutcome::Done));
    record->Finish(record->Begin(StartOf("p1")), EndOf(RecordOutcome::Failed));
    RecordSummary summary;
    std::string error;
    ASSERT_TRUE(record->Summarize({}, RecordGrouping::None, summary, error)) << error;
    EXPECT_EQ(summary.total.attempts, 2);
    EXPECT_EQ(summary.total.Count(RecordOutcome::Done), 1);
    EXPECT_TRUE(summary.groups.empty());
}

// The dashboard's views count as the report does: stopped attempts out of the yield, failures
// by cause in Chinese.
TEST_F(PostgresRecord, ViewsGiveTheDashboardItsFigures) {
    auto record = OpenServer();
    ASSERT_TRUE(record);
    record->Finish(record->Begin(StartOf("p1", "2026-12-16T01:05:00.000Z")),
                   EndOf(RecordOutcome::Done));
    record->Finish(record->Begin(StartOf("p1", "2026-12-16T01:10:00.000Z")),
                   EndOf(RecordOutcome::Stopped));
    AttemptEnd failed = EndOf(RecordOutcome::Failed);
    failed.error = "timed out";
    record->Finish(record->Begin(StartOf("p1", "2026-12-16T01:20:00.000Z")), failed);
    std::string error;
    ASSERT_TRUE(record->CreateViews(error)) << error;
    ASSERT_TRUE(record->CreateViews(error)) << error;  // renewed in place
    EXPECT_EQ(server_->Query("SELECT counted, first_pass, first_pass_yield FROM "
                             "pellrun_yield_hourly"),
              "2|1|0.5\n");
    EXPECT_EQ(server_->Query("SELECT cause, failures FROM pellrun_failure_causes"),
              "模块无应答|1\n");
    EXPECT_EQ(server_->Query("SELECT sum(attempts) FROM pellrun_hourly"), "3\n");
    EXPECT_EQ(server_->Query("SELECT attempts, done, stopped FROM pellrun_sockets_daily"),
              "3|1|1\n");
}

// A server that an earlier Pellrun set up, with its dashboard views, keeps its rows and its views
// once its columns take their newer names.
// A server of an older schema with the dashboard views: its rows keep their values and its views
// are made again with every column of this schema (the module's serial included).
TEST_F(PostgresRecord, AnOlderServerKeepsItsRowsAndViews) {
    struct Older {
        int version;
        const char* columns;  // how that schema named the two renamed columns
    };
    for (const Older older : {Older{4, "bytes, verify"}, Older{5, "audio_bytes, verify_asked"}}) {
        SCOPED_TRACE("schema " + std::to_string(older.version));
        SetUp();
        {
            auto record = OpenServer();
            ASSERT_TRUE(record);
            std::vector<RecordRow> none;
            std::string error;
            ASSERT_TRUE(record->List({}, none, error)) << error;  // the tables, on the server
        }
        std::string setup = "ALTER TABLE attempts DROP COLUMN serial; ";
        if (older.version < 5)
            setup +=
                "ALTER TABLE attempts RENAME COLUMN audio_bytes TO bytes; "
                "ALTER TABLE attempts RENAME COLUMN verify_asked TO verify; ";
        server_->Query(
            setup + "CREATE VIEW pellrun_attempts AS SELECT id, " + older.columns +
            " FROM attempts; UPDATE pellrun_schema SET version = " + std::to_string(older.version) +
            "; INSERT INTO attempts (uid, started, station, port, folder, " + older.columns +
            ", outcome) VALUES ('u1', '2026-12-16T01:05:00.000Z', 'bench', 'p1', "
            "'/srv', 4096, 'quick', 'done')");
        auto record = OpenServer();
        ASSERT_TRUE(record);
        std::vector<RecordRow> rows;
        std::string error;
        ASSERT_TRUE(record->List({}, rows, error)) << error;
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].audioBytes, 4096u);
        EXPECT_EQ(rows[0].verifyAsked, "quick");
        EXPECT_EQ(server_->Query("SELECT audio_bytes, verify_asked, count(serial) FROM "
                                 "pellrun_attempts GROUP BY 1, 2"),
                  "4096|quick|0\n");
        EXPECT_EQ(server_->Query("SELECT sum(attempts) FROM pellrun_hourly"), "1\n");
    }
}

TEST_F(PostgresRecord, RowsKeepTheirSerialAndABatchIsSearchedByIt) {
    auto record = OpenServer();
    ASSERT_TRUE(record);
    ExpectSerialsKeptAndFound(*record);
    EXPECT_EQ(server_->Query("SELECT serial FROM attempts WHERE batch = 'B-8'"), "SN-0044\n");
}

// A server of the schema before serials keeps its rows, without one, and takes rows with one.
TEST_F(PostgresRecord, AServerWithoutSerialsTakesThem) {
    {
        auto record = OpenServer();
        ASSERT_TRUE(record);
        std::vector<RecordRow> none;
        std::string error;
        ASSERT_TRUE(record->List({}, none, error)) << error;  // the tables, on the server
    }
    server_->Query(
        "ALTER TABLE attempts DROP COLUMN serial; UPDATE pellrun_schema SET version = 5; "
        "INSERT INTO attempts (uid, started, station, port, folder, outcome) "
        "VALUES ('u1', '2026-12-16T01:05:00.000Z', 'bench', 'p1', '/srv', 'done')");
    auto record = OpenServer();
    ASSERT_TRUE(record);
    AttemptStart scanned = StartOf("p2");
    scanned.serial = "SN-1";
    record->Finish(record->Begin(scanned), EndOf(RecordOutcome::Done));
    std::vector<RecordRow> rows;
    std::string error;
    ASSERT_TRUE(record->List({}, rows, error)) << error;
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].serial, "");
    EXPECT_EQ(rows[1].serial, "SN-1");
}

// A server that takes the connection and never answers holds neither a module's end nor the
// record's close for long; the rows wait on the bench and the bench is told once.
TEST_F(PostgresRecord, AFrozenServerHoldsNothingForLong) {
    auto record = OpenServer();
    ASSERT_TRUE(record);
    std::string error;
    ASSERT_EQ(record->SendQueued(error), 0) << error;
    Reported held;
    record->OnHeldLocally(held.Callback());
    server_->Freeze();
    const auto begun = std::chrono::steady_clock::now();
    EndRecorder front;
    {
        StationRecord station(*record, front, StartOf(""), {"/dev/ttyUSB0"}, {""});
        station.ModuleStarted(0, 1);
        station.ModuleEnded(0, ModuleEnd{});
        station.ModuleStarted(0, 2);
        station.ModuleEnded(0, ModuleEnd{});
        record.reset();  // as a download's end closes it
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count();
    EXPECT_LT(seconds, 15.0);
    ASSERT_EQ(front.ends.size(), 2u);
    EXPECT_FALSE(front.ends[1].recordId);
    const std::optional<std::string> reason = held.Wait(0);
    ASSERT_TRUE(reason);
    EXPECT_NE(reason->find("did not answer"), std::string::npos) << *reason;
    EXPECT_EQ(held.Count(), 1);

    server_->Thaw();
    auto again = OpenServer();
    ASSERT_TRUE(again);
    EXPECT_EQ(All(*again).size(), 2u);
}

}  // namespace
}  // namespace pellrun::testing
