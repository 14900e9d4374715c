// A job's device IDs in the record: the lowest free ID, never one ID for two modules however many
// ledgers take at once, an ID given back by a module that did not end done, and the end of the
// range. On a SQLite file and on a PostgreSQL server of the test's own.
#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "core/job/device_id_ledger.h"
#include "core/record/production_record.h"
#include "tests/support/postgres_server.h"
#include "tests/support/temp_folder.h"

namespace pellrun {
namespace {

using testing::kNoPostgresServer;
using testing::PostgresServer;
using testing::StartSuiteServer;

constexpr const char* kJob = "门铃 A";

class DeviceIdLedgerTest : public ::testing::TestWithParam<bool> {
  protected:
    static void SetUpTestSuite() { server_ = StartSuiteServer(); }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }
    void SetUp() override {
        if (!OnServer()) return;
        if (!server_) GTEST_SKIP() << kNoPostgresServer;
        server_->Query(
            "DROP TABLE IF EXISTS attempts; DROP TABLE IF EXISTS device_ids; "
            "DROP TABLE IF EXISTS pellrun_schema");
    }

    bool OnServer() const { return GetParam(); }
    RecordTarget Target() const {
        const std::string file = (folder_.Path() / "records.db").string();
        if (OnServer()) return {server_->Url(), (folder_.Path() / "queue.db").string()};
        return {file, {}};
    }

    std::unique_ptr<DeviceIdLedger> Open(const std::string& ids, int stations = 1) {
        std::vector<int> list;
        for (int id = std::stoi(ids); id <= std::stoi(ids.substr(ids.find('-') + 1)); ++id)
            if (id != 240) list.push_back(id);
        std::vector<std::string> holders;
        for (int i = 0; i < stations; ++i)
            holders.push_back("bench " + std::to_string(i));
        std::string error;
        auto ledger = DeviceIdLedger::Open(Target(), kJob, list, holders, error);
        EXPECT_TRUE(ledger) << error;
        return ledger;
    }

    testing::TempFolder folder_;
    static PostgresServer* server_;
};

PostgresServer* DeviceIdLedgerTest::server_ = nullptr;

TEST_P(DeviceIdLedgerTest, OnlyADoneModuleUsesItsIdUp) {
    auto ledger = Open("238-242");
    ASSERT_TRUE(ledger);
    const DeviceIdDraw first = ledger->Take(0);
    const DeviceIdDraw second = ledger->Take(0);
    EXPECT_EQ(first.id, 238);
    EXPECT_EQ(second.id, 239);
    ledger->Settle(0, 238, false);  // failed: back for the next module
    ledger->Settle(0, 239, true);
    EXPECT_EQ(ledger->Take(0).id, 238);
    ledger->Settle(0, 238, true);
    EXPECT_EQ(ledger->Take(0).id, 241);  // 240 is never taken
    ledger->Settle(0, 241, true);
    EXPECT_EQ(ledger->Take(0).id, 242);
    ledger->Settle(0, 242, true);
    const DeviceIdDraw none = ledger->Take(0);
    EXPECT_FALSE(none.id);
    EXPECT_EQ(none.refusal, "设备ID已用完（238–242）");

    std::string error;
    EXPECT_EQ(ledger->Used(error), (std::vector<int>{238, 239, 241, 242}));
    EXPECT_EQ(ledger->Next(error), std::nullopt);
    // Another program opening the same record sees the same.
    EXPECT_FALSE(Open("238-242")->Take(0).id);
}

// A done row of the job that the ledger never saw (written by a record alone) holds its ID too;
// another job's rows hold none of this job's IDs.
TEST_P(DeviceIdLedgerTest, ADoneRowOfTheJobHoldsItsId) {
    auto opened = ProductionRecord::Open(Target());
    ASSERT_TRUE(opened.record) << opened.error;
    AttemptStart start;
    start.station = "bench";
    start.port = "p";
    start.folder = "f";
    start.job = kJob;
    AttemptEnd done;
    done.deviceId = 5;
    opened.record->Finish(opened.record->Begin(start), done);
    start.job = "another job";
    done.deviceId = 6;
    opened.record->Finish(opened.record->Begin(start), done);
    std::string error;
    ASSERT_EQ(opened.record->SendQueued(error), 0) << error;  // a server has them now

    auto ledger = Open("5-9");
    ASSERT_TRUE(ledger);
    EXPECT_EQ(ledger->Take(0).id, 6);
}

// Two programs with three stations each take at once: every ID once.
TEST_P(DeviceIdLedgerTest, LedgersTakingAtOnceNeverShareAnId) {
    auto a = Open("1-60", 3);
    auto b = Open("1-60", 3);
    ASSERT_TRUE(a && b);
    std::mutex mutex;
    std::vector<int> taken;
    std::vector<std::thread> threads;
    for (DeviceIdLedger* ledger : {a.get(), b.get()}) {
        for (int station = 0; station < 3; ++station) {
            threads.emplace_back([&, ledger, station] {
                for (int i = 0; i < 8; ++i) {
                    const DeviceIdDraw draw = ledger->Take(station);
                    ASSERT_TRUE(draw.id) << draw.refusal;
                    ledger->Settle(station, *draw.id, i % 2 == 0);  // every other one fails
                    std::lock_guard lock(mutex);
                    if (i % 2 == 0) taken.push_back(*draw.id);
                }
            });
        }
    }
    for (std::thread& thread : threads)
        thread.join();
    const std::set<int> distinct(taken.begin(), taken.end());
    EXPECT_EQ(distinct.size(), taken.size());
    EXPECT_EQ(taken.size(), 24u);
    // The failed modules' IDs went back: beyond the 24 done, only the six that may be reserved at
    // one moment can have pushed a done module's ID higher.
    EXPECT_LE(*distinct.rbegin(), 24 + 6);
}

INSTANTIATE_TEST_SUITE_P(Records, DeviceIdLedgerTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& run) {
                             return run.param ? "Server" : "File";
                         });

}  // namespace
}  // namespace pellrun
