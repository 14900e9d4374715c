// list, page and summary over a small fixed record: each filter as a case.
#include "tests/core/record/record_fixture.h"

namespace pellrun::testing {
namespace {

struct Seed {
    const char* started;
    const char* port;
    const char* station;
    const char* batch;
    RecordOutcome outcome;  // Interrupted: never finished
    int repairs;
    double seconds;
};

// Ids 1 to 8, in this order.
const Seed kSeeds[] = {
    {"2026-12-14T08:00:00.000Z", "p1", "s1", "B1", RecordOutcome::Done, 0, 10},
    {"2026-12-14T09:00:00.000Z", "p2", "s1", "B1", RecordOutcome::Failed, 3, 30},
    {"2026-12-15T08:00:00.000Z", "p1", "s2", "B2", RecordOutcome::Done, 1, 20},
    {"2026-12-15T23:59:59.999Z", "p2", "s2", "B2", RecordOutcome::Stopped, 0, 5},
    {"2026-12-16T00:00:00.000Z", "p1", "s1", "B2", RecordOutcome::Unverified, 0, 8},
    {"2026-12-16T07:00:00.000Z", "p2", "s1", "B1", RecordOutcome::Done, 0, 40},
    {"2026-12-16T07:30:00.000Z", "p1", "s2", "B1", RecordOutcome::Interrupted, 0, 0},
    {"2026-12-16T08:00:00.000Z", "p3", "s1", "", RecordOutcome::Done, 0, 12},
};

class RecordQuery : public RecordFixture {
  protected:
    void SetUp() override {
        record_ = OpenFile();
        for (const Seed& seed : kSeeds) {
            AttemptStart start = StartOf(seed.port, seed.started);
            start.station = seed.station;
            start.batch = seed.batch;
            const RecordId id = record_->Begin(start);
            if (seed.outcome == RecordOutcome::Interrupted) continue;
            AttemptEnd end = EndOf(
                seed.outcome, start.started + std::chrono::milliseconds(int(seed.seconds * 1000)));
            end.repairs = seed.repairs;
            record_->Finish(id, end);
        }
    }

    std::vector<RecordId> Ids(const RecordFilter& filter) {
        std::vector<RecordId> ids;
        for (const RecordRow& row : All(*record_, filter))
            ids.push_back(row.id);
        return ids;
    }

    std::unique_ptr<ProductionRecord> record_;
};

TEST_F(RecordQuery, ListFiltersOldestFirst) {
    struct Case {
        const char* name;
        RecordFilter filter;
        std::vector<RecordId> ids;
    };
    auto with = [](auto change) {
        RecordFilter filter;
        change(filter);
        return filter;
    };
    const Case cases[] = {
        {"everything", {}, {1, 2, 3, 4, 5, 6, 7, 8}},
        {"since a day", with([](auto& f) { f.since = "2026-12-16"; }), {5, 6, 7, 8}},
        {"until a day (exclusive)", with([](auto& f) { f.until = "2026-12-15"; }), {1, 2}},
        {"one day",
         with([](auto& f) {
             f.since = "2026-12-15";
             f.until = "2026-12-16";
         }),
         {3, 4}},
        {"failed", with([](auto& f) { f.outcome = RecordOutcome::Failed; }), {2}},
        {"interrupted", with([](auto& f) { f.outcome = RecordOutcome::Interrupted; }), {7}},
        {"port", with([](auto& f) { f.port = "p2"; }), {2, 4, 6}},
        {"station", with([](auto& f) { f.station = "s2"; }), {3, 4, 7}},
        {"batch", with([](auto& f) { f.batch = "B2"; }), {3, 4, 5}},
        {"port and outcome",
         with([](auto& f) {
             f.port = "p1";
             f.outcome = RecordOutcome::Done;
         }),
         {1, 3}},
        {"nothing matches", with([](auto& f) { f.port = "p9"; }), {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Ids(c.filter), c.ids) << c.name;
}

TEST_F(RecordQuery, PagesRunNewestFirstWithoutGapsOrRepeats) {
    for (const bool newestFirst : {true, false}) {
        RecordCursor cursor;
        std::vector<RecordId> ids;
        std::vector<RecordRow> page;
        std::string error;
        do {
            ASSERT_TRUE(record_->Page({}, newestFirst, 3, cursor, page, error)) << error;
            for (const RecordRow& row : page)
                ids.push_back(row.id);
        } while (!page.empty());
        const std::vector<RecordId> expected = newestFirst
                                                   ? std::vector<RecordId>{8, 7, 6, 5, 4, 3, 2, 1}
                                                   : std::vector<RecordId>{1, 2, 3, 4, 5, 6, 7, 8};
        EXPECT_EQ(ids, expected);
    }
}

TEST_F(RecordQuery, SummaryCountsYieldAndMedian) {
    RecordSummary summary;
    std::string error;
    ASSERT_TRUE(record_->Summarize({}, RecordGrouping::Port, summary, error)) << error;
    const RecordCounts& total = summary.total;
    EXPECT_EQ(total.attempts, 8);
    EXPECT_EQ(total.Count(RecordOutcome::Done), 4);
    EXPECT_EQ(total.Count(RecordOutcome::Failed), 1);
    EXPECT_EQ(total.Count(RecordOutcome::Stopped), 1);
    EXPECT_EQ(total.Count(RecordOutcome::Unverified), 1);
    EXPECT_EQ(total.Count(RecordOutcome::Interrupted), 1);
    EXPECT_EQ(total.doneWithoutRepair, 3);  // id 3 needed a repair
    EXPECT_DOUBLE_EQ(*total.FirstPassYield(), 3.0 / 7.0);  // the stopped attempt left out
    EXPECT_NEAR(*total.medianDoneSeconds, 16.0, 0.01);  // 10, 12, 20, 40

    ASSERT_EQ(summary.groups.size(), 3u);
    EXPECT_EQ(summary.groups[0].group, "p1");
    EXPECT_EQ(summary.groups[0].attempts, 4);
    EXPECT_EQ(summary.groups[0].Count(RecordOutcome::Done), 2);
    EXPECT_NEAR(*summary.groups[0].medianDoneSeconds, 15.0, 0.01);
    EXPECT_EQ(summary.groups[2].group, "p3");
    EXPECT_DOUBLE_EQ(*summary.groups[2].FirstPassYield(), 1.0);
}

TEST_F(RecordQuery, SummaryGroupsByDayAndRespectsFilters) {
    RecordSummary summary;
    std::string error;
    RecordFilter filter;
    filter.station = "s1";
    ASSERT_TRUE(record_->Summarize(filter, RecordGrouping::Day, summary, error)) << error;
    EXPECT_EQ(summary.total.attempts, 5);
    ASSERT_EQ(summary.groups.size(), 2u);
    EXPECT_EQ(summary.groups[0].group, "2026-12-14");
    EXPECT_EQ(summary.groups[0].attempts, 2);
    EXPECT_EQ(summary.groups[1].group, "2026-12-16");
    EXPECT_EQ(summary.groups[1].attempts, 3);

    filter.station = "nobody";
    ASSERT_TRUE(record_->Summarize(filter, RecordGrouping::None, summary, error)) << error;
    EXPECT_EQ(summary.total.attempts, 0);
    EXPECT_FALSE(summary.total.FirstPassYield());
    EXPECT_FALSE(summary.total.medianDoneSeconds);
    EXPECT_TRUE(summary.groups.empty());
}

}  // namespace
}  // namespace pellrun::testing
