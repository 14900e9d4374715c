// The record attached to a station: each module's end reaches the front with the row it was
// saved in, in the record's own words, and with no row when its end could not be saved.
#include <sqlite3.h>

#include "core/record/station_record.h"
#include "tests/core/record/record_fixture.h"

namespace pellrun::testing {
namespace {

class EndRecorder : public StationObserver {
  public:
    void ModuleEnded(int, const ModuleEnd& end) override { ends.push_back(end); }
    std::vector<ModuleEnd> ends;
};

using StationRecordTest = RecordFixture;

TEST_F(StationRecordTest, EachEndReachesTheFrontWithItsRow) {
    auto record = OpenFile();
    EndRecorder front;
    StationRecord station(*record, front, StartOf(""), {"/dev/ttyUSB0"}, {""});
    for (const ModuleOutcome outcome : {ModuleOutcome::Done, ModuleOutcome::Failed,
                                        ModuleOutcome::Stopped, ModuleOutcome::Unverified}) {
        SCOPED_TRACE(ModuleOutcomeName(outcome));
        station.ModuleStarted(0, 1);
        ModuleEnd end;
        end.outcome = outcome;
        station.ModuleEnded(0, end);
        ASSERT_TRUE(front.ends.back().recordId);
        const std::vector<RecordRow> rows = All(*record);
        ASSERT_FALSE(rows.empty());
        EXPECT_EQ(rows.back().id, *front.ends.back().recordId);
        EXPECT_STREQ(RecordOutcomeName(rows.back().outcome), ModuleOutcomeName(outcome));
    }
}

TEST_F(StationRecordTest, AnEndThatCannotBeSavedHasNoRow) {
    auto record = OpenFile();
    EndRecorder front;
    StationRecord station(*record, front, StartOf(""), {"/dev/ttyUSB0"}, {""});
    station.ModuleStarted(0, 1);
    // Another program takes the row away before the module ends.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(File().c_str(), &db), SQLITE_OK);
    sqlite3_exec(db, "DELETE FROM attempts", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    station.ModuleEnded(0, ModuleEnd{});
    ASSERT_EQ(front.ends.size(), 1u);
    EXPECT_FALSE(front.ends[0].recordId);
}

}  // namespace
}  // namespace pellrun::testing
