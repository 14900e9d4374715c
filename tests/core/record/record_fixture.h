// A production record in a temporary folder, and rows to put into it.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/record/production_record.h"
#include "tests/support/temp_folder.h"

namespace pellrun::testing {

inline AttemptStart StartOf(const std::string& port, const std::string& started = {}) {
    AttemptStart start;
    if (!started.empty()) {
        std::tm parts{};
        int ms = 0;
        std::sscanf(started.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d.%3dZ", &parts.tm_year, &parts.tm_mon,
                    &parts.tm_mday, &parts.tm_hour, &parts.tm_min, &parts.tm_sec, &ms);
        parts.tm_year -= 1900;
        parts.tm_mon -= 1;
#ifdef _WIN32
        const std::time_t seconds = _mkgmtime(&parts);
#else
        const std::time_t seconds = timegm(&parts);
#endif
        start.started = RecordClock::from_time_t(seconds) + std::chrono::milliseconds(ms);
    }
    start.station = "bench-1";
    start.port = port;
    start.socket = "A1";
    start.operatorName = "王工";
    start.batch = "B-7";
    start.folder = "/srv/语音";
    start.imageSha256 = std::string(64, 'a');
    start.recordings = 4;
    start.audioBytes = 123456;
    start.baud = 115200;
    start.verifyAsked = "full";
    start.version = "4.0";
    return start;
}

inline AttemptEnd EndOf(RecordOutcome outcome, const RecordClock::time_point& ended = {}) {
    AttemptEnd end;
    end.ended = ended;
    end.outcome = outcome;
    return end;
}

class RecordFixture : public ::testing::Test {
  protected:
    std::string File() const { return (folder_.Path() / "records.db").string(); }

    std::unique_ptr<ProductionRecord> OpenFile() {
        auto opened = ProductionRecord::Open({File(), {}});
        EXPECT_TRUE(opened.record) << opened.error;
        return std::move(opened.record);
    }

    std::vector<RecordRow> All(ProductionRecord& record, const RecordFilter& filter = {}) {
        std::vector<RecordRow> rows;
        std::string error;
        EXPECT_TRUE(record.List(filter, rows, error)) << error;
        return rows;
    }

    TempFolder folder_;
};

}  // namespace pellrun::testing
