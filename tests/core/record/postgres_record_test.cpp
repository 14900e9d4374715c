// The record on a PostgreSQL server of the test's own: rows arrive; while the server is away they
// wait in the local file and arrive once when it answers again.
#include "tests/core/record/record_fixture.h"
#include "tests/support/postgres_server.h"

namespace pellrun::testing {
namespace {

class PostgresRecord : public RecordFixture {
  protected:
    static void SetUpTestSuite() {
        if (!PostgresServer::Available()) return;
        server_ = new PostgresServer();
        if (!server_->Created() || !server_->Start()) {
            ADD_FAILURE() << "PostgreSQL did not start: " << server_->Log();
            delete server_;
            server_ = nullptr;
        }
    }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }
    void SetUp() override {
        if (!server_) GTEST_SKIP() << "no PostgreSQL server (the postgresql package)";
        server_->Start();
        server_->Query("DROP TABLE IF EXISTS attempts; DROP TABLE IF EXISTS pellrun_schema");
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

}  // namespace
}  // namespace pellrun::testing
