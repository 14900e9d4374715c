// What both stores must do with a module's serial: keep it in its row, and find a module of a
// batch written before by it. One body, run on a SQLite file and on a PostgreSQL server.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/record/batch_progress.h"
#include "tests/core/record/record_fixture.h"

namespace pellrun::testing {

// Rows of batch B-7: SN-0042 done, SN-0043 failed; of B-8: SN-0044 done; one row without a
// serial, left unfinished.
inline void ExpectSerialsKeptAndFound(ProductionRecord& record) {
    const struct {
        const char* batch;
        const char* serial;
        RecordOutcome outcome;
    } rows[] = {{"B-7", "SN-0042", RecordOutcome::Done},
                {"B-7", "SN-0043", RecordOutcome::Failed},
                {"B-8", "SN-0044", RecordOutcome::Done}};
    for (const auto& row : rows) {
        AttemptStart start = StartOf("p1");
        start.batch = row.batch;
        start.serial = row.serial;
        record.Finish(record.Begin(start), EndOf(row.outcome));
    }
    record.Begin(StartOf("p2"));

    std::vector<RecordRow> listed;
    std::string error;
    ASSERT_TRUE(record.List({}, listed, error)) << error;
    ASSERT_EQ(listed.size(), 4u);
    EXPECT_EQ(listed[0].serial, "SN-0042");
    EXPECT_EQ(listed[2].serial, "SN-0044");
    EXPECT_EQ(listed[3].serial, "");

    const struct {
        const char* batch;
        const char* serial;
        std::optional<std::size_t> before;  // the listed row found
    } lookups[] = {
        {"B-7", "SN-0042", 0},
        {"B-7", "SN-0043", std::nullopt},  // only failed: not written yet
        {"B-7", "SN-0044", std::nullopt},  // written in another batch
        {"B-8", "SN-0044", 2},
        {"", "SN-0044", 2},  // without a batch, the whole record
        {"B-7", "", std::nullopt},
    };
    for (const auto& lookup : lookups) {
        SCOPED_TRACE(std::string(lookup.batch) + " " + lookup.serial);
        const std::optional<RecordRow> found =
            SerialWrittenBefore(record, lookup.batch, lookup.serial, error);
        EXPECT_EQ(error, "");
        ASSERT_EQ(found.has_value(), lookup.before.has_value());
        if (found) {
            EXPECT_EQ(found->id, listed[*lookup.before].id);
        }
    }
    EXPECT_EQ(DoneInBatch(record, "B-7", error), 1);
    EXPECT_EQ(DoneInBatch(record, "B-8", error), 1);
    EXPECT_EQ(DoneInBatch(record, "B-9", error), 0);
}

}  // namespace pellrun::testing
