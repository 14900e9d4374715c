// The SQLite store: one row per attempt with the right fields, whatever the outcome and however
// the writer ends; several threads and processes on one file; a file that cannot be written.
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <future>
#include <set>
#include <thread>

#include "core/record/record_schema.h"
#include "tests/core/record/record_fixture.h"
#include "tests/core/record/serial_checks.h"
#include "tests/support/process.h"

namespace pellrun::testing {
namespace {

using Record = RecordFixture;

struct OutcomeCase {
    const char* name;
    AttemptEnd end;
};

TEST_F(Record, EachOutcomeLeavesOneRowWithItsFields) {
    AttemptEnd failed = EndOf(RecordOutcome::Failed);
    failed.firstDifference = 0x0014FF;
    failed.file = "B.wav";
    failed.error = "校验失败：地址 0x0014FF 处的数据与文件不符";
    failed.repairs = 3;
    failed.lineErrorRate = 0.00098;
    AttemptEnd repaired = EndOf(RecordOutcome::Done);
    repaired.repairs = 1;
    repaired.lineErrorRate = 0;
    const OutcomeCase cases[] = {
        {"done", EndOf(RecordOutcome::Done)},
        {"done after a repair", repaired},
        {"failed", failed},
        {"stopped", EndOf(RecordOutcome::Stopped)},
        {"unverified", EndOf(RecordOutcome::Unverified)},
    };
    for (const OutcomeCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(File());
        auto record = OpenFile();
        const auto started = RecordClock::now() - std::chrono::milliseconds(2500);
        AttemptStart start = StartOf("/dev/ttyUSB3");
        start.started = started;
        const RecordId id = record->Begin(start);
        ASSERT_GT(id, 0);
        record->Finish(id, c.end);
        const auto rows = All(*record);
        ASSERT_EQ(rows.size(), 1u);
        const RecordRow& row = rows[0];
        EXPECT_EQ(row.id, id);
        EXPECT_EQ(row.started, IsoUtc(started));
        ASSERT_TRUE(row.ended);
        EXPECT_GT(*row.ended, row.started);
        EXPECT_EQ(row.outcome, c.end.outcome);
        EXPECT_EQ(row.port, "/dev/ttyUSB3");
        EXPECT_EQ(row.socket, "A1");
        EXPECT_EQ(row.station, "bench-1");
        EXPECT_EQ(row.operatorName, "王工");
        EXPECT_EQ(row.batch, "B-7");
        EXPECT_EQ(row.folder, "/srv/语音");
        EXPECT_EQ(row.imageSha256, std::string(64, 'a'));
        EXPECT_EQ(row.recordings, 4);
        EXPECT_EQ(row.audioBytes, 123456u);
        EXPECT_EQ(row.baud, 115200);
        EXPECT_EQ(row.verifyAsked, "full");
        EXPECT_EQ(row.repairs, c.end.repairs);
        EXPECT_EQ(row.firstDifference, c.end.firstDifference);
        EXPECT_EQ(row.file, c.end.file);
        EXPECT_EQ(row.error, c.end.error);
        ASSERT_TRUE(row.seconds);
        EXPECT_NEAR(*row.seconds, 2.5, 1.0);
        EXPECT_EQ(row.version, "4.0");
        EXPECT_EQ(row.lineErrorRate, c.end.lineErrorRate);
        EXPECT_FALSE(record->TakeSaveFailure());
    }
}

TEST_F(Record, TimesAreIsoUtcWithMilliseconds) {
    const auto time = RecordClock::from_time_t(1797422881) + std::chrono::milliseconds(7);
    EXPECT_EQ(IsoUtc(time), "2026-12-16T12:08:01.007Z");
}

// A process killed after beginning a row leaves the row, which reads as interrupted.
TEST_F(Record, ARowOfAKilledProcessReadsInterrupted) {
    const ProcessResult killed = RunProcess({RECORD_WRITER_TOOL, File(), "", "begin-and-die"});
    EXPECT_EQ(killed.exitCode, -1) << killed.out;  // ended by SIGKILL
    auto record = OpenFile();
    const auto rows = All(*record);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].outcome, RecordOutcome::Interrupted);
    EXPECT_FALSE(rows[0].ended);
    EXPECT_FALSE(rows[0].seconds);
    RecordFilter interrupted;
    interrupted.outcome = RecordOutcome::Interrupted;
    EXPECT_EQ(All(*record, interrupted).size(), 1u);
}

TEST_F(Record, SeveralThreadsShareOneRecord) {
    auto record = OpenFile();
    constexpr int kThreads = 6, kRows = 25;
    std::vector<std::thread> threads;
    std::vector<std::vector<RecordId>> ids(kThreads);
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kRows; ++i) {
                const RecordId id = record->Begin(StartOf("port" + std::to_string(t)));
                ids[t].push_back(id);
                record->Finish(id, EndOf(RecordOutcome::Done));
            }
        });
    for (auto& thread : threads)
        thread.join();
    const auto rows = All(*record);
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(kThreads * kRows));
    std::set<RecordId> unique;
    for (const RecordRow& row : rows) {
        unique.insert(row.id);
        EXPECT_EQ(row.outcome, RecordOutcome::Done);
    }
    EXPECT_EQ(unique.size(), rows.size());
    EXPECT_FALSE(record->TakeSaveFailure());
}

TEST_F(Record, TwoProcessesWriteOneFile) {
    auto writer = [&] { return RunProcess({RECORD_WRITER_TOOL, File(), "", "rows", "60", "3"}); };
    OpenFile();  // both find the tables made
    auto first = std::async(std::launch::async, writer);
    auto second = std::async(std::launch::async, writer);
    for (const ProcessResult& result : {first.get(), second.get()}) {
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.out, "written\n");  // no failure reported
    }
    auto record = OpenFile();
    const auto rows = All(*record);
    EXPECT_EQ(rows.size(), 2u * 60u * 3u);
    for (const RecordRow& row : rows)
        EXPECT_EQ(row.outcome, RecordOutcome::Done) << row.id;
}

// Benches started together on a new record: each opens it (making a new file WAL needs the
// file to itself, and SQLite does not wait for that by itself).
TEST_F(Record, ProgramsOpeningANewFileTogetherAllOpenIt) {
    for (int round = 0; round < 4; ++round) {
        const std::string file = File() + "." + std::to_string(round);
        std::vector<std::future<ProcessResult>> writers;
        for (int i = 0; i < 6; ++i)
            writers.push_back(std::async(std::launch::async, [&] {
                return RunProcess({RECORD_WRITER_TOOL, file, "", "rows", "2", "1"});
            }));
        for (auto& writer : writers) {
            const ProcessResult result = writer.get();
            EXPECT_EQ(result.exitCode, 0);
            EXPECT_EQ(result.out, "written\n") << result.err;  // no failure reported
        }
    }
}

std::string IntegrityCheck(const std::string& file) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    std::string result;
    sqlite3_exec(
        db, "PRAGMA integrity_check",
        [](void* out, int, char** values, char**) {
            *static_cast<std::string*>(out) += values[0] ? values[0] : "";
            return 0;
        },
        &result, nullptr);
    sqlite3_close(db);
    return result;
}

// SIGKILL while rows are being written: the file stays whole and takes new rows.
TEST_F(Record, AKillMidWriteLeavesAWholeFile) {
    OpenFile();
    for (int delayMs : {150, 400, 900}) {
        ProcessOptions options;
        options.signal = SIGKILL;
        options.signalAfterMs = delayMs;
        RunProcess({RECORD_WRITER_TOOL, File(), "", "forever"}, options);
        EXPECT_EQ(IntegrityCheck(File()), "ok");
        auto record = OpenFile();
        const std::size_t before = All(*record).size();
        record->Finish(record->Begin(StartOf("after")), EndOf(RecordOutcome::Done));
        EXPECT_EQ(All(*record).size(), before + 1);
    }
}

// A disk that fills up: the failure is reported once, the writer goes on and ends normally.
TEST_F(Record, AFullDiskIsReportedOnceAndNeverCrashes) {
    OpenFile();
    const auto size = std::filesystem::file_size(File());
    const ProcessResult result =
        RunProcess({RECORD_WRITER_TOOL, "--fsize-limit", std::to_string(size + 8192), File(), "",
                    "rows", "400", "2"});
    EXPECT_EQ(result.exitCode, 0) << result.out;
    EXPECT_EQ(result.out.find("failure: "), 0u) << result.out;
    EXPECT_EQ(result.out.find("failure: ", 1), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("File too large"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("written"), std::string::npos);
    EXPECT_EQ(IntegrityCheck(File()), "ok");
}

// A folder the writer may not write: one failure, with the OS's reason, and no crash.
TEST_F(Record, AReadOnlyFolderIsReportedOnce) {
    const auto folder = folder_.Path() / "locked";
    std::filesystem::create_directory(folder);
    const std::string file = (folder / "records.db").string();
    {
        auto opened = ProductionRecord::Open({file, {}});
        ASSERT_TRUE(opened.record) << opened.error;
    }
    ::chmod(file.c_str(), 0444);
    ::chmod(folder.c_str(), 0555);
    const ProcessResult result =
        RunProcess({RECORD_WRITER_TOOL, "--as-nobody", file, "", "rows", "20", "2"});
    ::chmod(folder.c_str(), 0755);
    EXPECT_EQ(result.exitCode, 0) << result.out;
    EXPECT_EQ(result.out.find("failure: "), 0u) << result.out;
    EXPECT_EQ(result.out.find("failure: ", 1), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("readonly"), std::string::npos) << result.out;
}

TEST_F(Record, AFileThatCannotBeMadeIsRefusedWithTheReason) {
    folder_.Write("plain", {1});
    auto opened = ProductionRecord::Open({(folder_.Path() / "plain" / "records.db").string(), {}});
    EXPECT_FALSE(opened.record);
    EXPECT_NE(opened.error.find("records.db"), std::string::npos) << opened.error;
}

TEST_F(Record, TheSchemaCarriesItsVersion) {
    OpenFile();
    sqlite3* db = nullptr;
    sqlite3_open(File().c_str(), &db);
    int version = -1;
    sqlite3_exec(
        db, "PRAGMA user_version",
        [](void* out, int, char** values, char**) {
            *static_cast<int*>(out) = std::atoi(values[0]);
            return 0;
        },
        &version, nullptr);
    EXPECT_EQ(version, kRecordSchemaVersion);
    // A file from a newer Pellrun is refused rather than misread.
    sqlite3_exec(db, "PRAGMA user_version = 99", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    auto opened = ProductionRecord::Open({File(), {}});
    EXPECT_FALSE(opened.record);
    EXPECT_NE(opened.error.find("newer"), std::string::npos) << opened.error;
}

// A records.db an earlier Pellrun made keeps its rows and takes new ones.
TEST_F(Record, AnOlderFileIsBroughtForward) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(File().c_str(), &db), SQLITE_OK);
    const char* first =
        "CREATE TABLE attempts (id INTEGER PRIMARY KEY AUTOINCREMENT, uid text NOT NULL UNIQUE, "
        "revision INTEGER NOT NULL DEFAULT 1, started text NOT NULL, ended text, station text NOT "
        "NULL, port text NOT NULL, socket text, operator text, batch text, folder text NOT NULL, "
        "image_sha256 text, recordings INTEGER, bytes INTEGER, baud INTEGER, verify text, outcome "
        "text, repairs INTEGER, first_difference INTEGER, file text, error text, seconds REAL, "
        "version text);"
        "CREATE INDEX attempts_started ON attempts (started, id);"
        "CREATE INDEX attempts_outcome ON attempts (outcome);"
        "CREATE TABLE outbox (attempt_id INTEGER PRIMARY KEY, revision INTEGER NOT NULL);"
        "INSERT INTO attempts (uid, started, station, port, folder, outcome, batch, bytes, "
        "verify) VALUES ('u1', '2026-01-02T03:04:05.000Z', 'bench', 'p1', '/srv', 'done', 'B-1', "
        "4096, 'quick');"
        "PRAGMA user_version = 1;";
    ASSERT_EQ(sqlite3_exec(db, first, nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    auto record = OpenFile();
    ASSERT_TRUE(record);
    AttemptEnd noisy = EndOf(RecordOutcome::Failed);
    noisy.lineErrorRate = 0.001;
    record->Finish(record->Begin(StartOf("p2")), noisy);
    RecordFilter batch;
    batch.batch = "B-1";
    const auto rows = All(*record, batch);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].port, "p1");
    EXPECT_EQ(rows[0].audioBytes, 4096u);
    EXPECT_EQ(rows[0].verifyAsked, "quick");
    EXPECT_FALSE(rows[0].lineErrorRate);
    const auto all = All(*record);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[1].lineErrorRate, 0.001);
}

TEST_F(Record, RowsKeepTheirSerialAndABatchIsSearchedByIt) {
    auto record = OpenFile();
    ASSERT_TRUE(record);
    ExpectSerialsKeptAndFound(*record);
}

// A file of the schema before serials keeps its rows, without one, and takes rows with one.
TEST_F(Record, AFileWithoutSerialsTakesThem) {
    {
        auto record = OpenFile();
        ASSERT_TRUE(record);
        record->Finish(record->Begin(StartOf("p1")), EndOf(RecordOutcome::Done));
    }
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(File().c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           "DROP INDEX attempts_batch_serial; ALTER TABLE attempts DROP COLUMN "
                           "serial; PRAGMA user_version = 5;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK)
        << sqlite3_errmsg(db);
    sqlite3_close(db);
    auto record = OpenFile();
    ASSERT_TRUE(record);
    AttemptStart scanned = StartOf("p2");
    scanned.serial = "SN-1";
    record->Finish(record->Begin(scanned), EndOf(RecordOutcome::Done));
    const auto rows = All(*record);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].serial, "");
    EXPECT_EQ(rows[1].serial, "SN-1");
}

TEST_F(Record, FinishOfARowNeverBegunChangesNothing) {
    auto record = OpenFile();
    record->Finish(0, EndOf(RecordOutcome::Done));
    EXPECT_TRUE(All(*record).empty());
    EXPECT_FALSE(record->TakeSaveFailure());
}

}  // namespace
}  // namespace pellrun::testing
