// The report over a record of known rows: counts per period, shift and socket, the yield without
// stopped attempts, the causes most frequent first, and an HTML page that shows them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>

#include "core/record/failure_cause.h"
#include "core/report/record_report.h"
#include "tests/core/record/record_fixture.h"

namespace pellrun::testing {
namespace {

constexpr int kChina = 8 * 60;

struct Seed {
    const char* started;  // UTC
    const char* socket;
    RecordOutcome outcome;
    int repairs;
    int seconds;
    std::optional<std::uint32_t> difference;
    const char* error;
    const char* job = "";
};

// Local (UTC+8) 09:00 and 10:00 on 12-16, then one row at 22:05 and one at 05:30 next morning:
// both in the night shift of the 16th.
const Seed kSeeds[] = {
    {"2026-12-16T01:05:00.000Z", "A1", RecordOutcome::Done, 0, 40, {}, "", "门铃"},
    {"2026-12-16T01:20:00.000Z", "A1", RecordOutcome::Done, 1, 50, {}, "", "门铃"},
    {"2026-12-16T01:30:00.000Z", "A2", RecordOutcome::Failed, 3, 60, 0x0014FF,
     "differs from the folder at 0x0014FF", "门铃"},
    {"2026-12-16T01:40:00.000Z", "A2", RecordOutcome::Stopped, 0, 5, {}, ""},
    {"2026-12-16T02:10:00.000Z", "A1", RecordOutcome::Failed, 0, 9, {}, "timed out: no answer"},
    {"2026-12-16T02:15:00.000Z", "A1", RecordOutcome::Failed, 2, 70, 0x2000,
     "differs from the folder at 0x002000"},
    {"2026-12-16T02:20:00.000Z", "A2", RecordOutcome::Done, 0, 90, {}, ""},
    {"2026-12-16T02:30:00.000Z",
     "A2",
     RecordOutcome::Failed,
     0,
     3,
     {},
     "file not readable: x.wav: No such file or directory"},
    {"2026-12-16T14:05:00.000Z", "A1", RecordOutcome::Done, 0, 41, {}, "", "报警器<1>"},
    {"2026-12-16T21:30:00.000Z", "A1", RecordOutcome::Done, 0, 42, {}, ""},
};

class RecordReportTest : public RecordFixture {
  protected:
    void SetUp() override {
        record_ = OpenFile();
        for (const Seed& seed : kSeeds) {
            AttemptStart start = StartOf(std::string("/dev/tty") + seed.socket, seed.started);
            start.socket = seed.socket;
            start.operatorName = seed.socket == std::string("A1") ? "王工" : "<b>李</b>";
            start.job = seed.job;
            AttemptEnd end =
                EndOf(seed.outcome, start.started + std::chrono::seconds(seed.seconds));
            end.repairs = seed.repairs;
            end.firstDifference = seed.difference;
            end.error = seed.error;
            record_->Finish(record_->Begin(start), end);
        }
    }

    RecordReport Report(ReportBy by) {
        RecordReport report(by, kChina);
        std::string error;
        EXPECT_TRUE(record_->Each(
            {},
            [&](const RecordRow& row) {
                report.Add(row);
                return true;
            },
            error))
            << error;
        return report;
    }

    std::unique_ptr<ProductionRecord> record_;
};

struct PeriodCase {
    ReportBy by;
    std::vector<std::string> labels;
    std::vector<std::int64_t> attempts;
};

TEST_F(RecordReportTest, PeriodsCountTheirRowsInLocalTime) {
    const PeriodCase cases[] = {
        {ReportBy::Hour,
         {"2026-12-16 09:00", "2026-12-16 10:00", "2026-12-16 22:00", "2026-12-17 05:00"},
         {4, 4, 1, 1}},
        {ReportBy::Shift, {"2026-12-16 早班", "2026-12-16 夜班"}, {8, 2}},
        {ReportBy::Day, {"2026-12-16", "2026-12-17"}, {9, 1}},
        {ReportBy::Station, {"bench-1"}, {10}},
    };
    for (const PeriodCase& c : cases) {
        SCOPED_TRACE(c.labels.front());
        const RecordReport report = Report(c.by);
        std::vector<std::string> labels;
        std::vector<std::int64_t> attempts;
        for (const ReportCounts& period : report.Periods()) {
            labels.push_back(period.label);
            attempts.push_back(period.counts.attempts);
        }
        EXPECT_EQ(labels, c.labels);
        EXPECT_EQ(attempts, c.attempts);
    }
}

TEST_F(RecordReportTest, YieldLeavesStoppedAttemptsOut) {
    const RecordReport report = Report(ReportBy::Hour);
    const std::vector<ReportCounts> periods = report.Periods();
    // 09:00: one done without repair among three attempts that were not stopped.
    EXPECT_EQ(periods[0].counts.Count(RecordOutcome::Stopped), 1);
    EXPECT_DOUBLE_EQ(*periods[0].counts.FirstPassYield(), 1.0 / 3.0);
    EXPECT_DOUBLE_EQ(*periods[1].counts.FirstPassYield(), 1.0 / 4.0);
    EXPECT_DOUBLE_EQ(*report.Total().counts.FirstPassYield(), 4.0 / 9.0);
}

TEST_F(RecordReportTest, CausesComeMostFrequentFirst) {
    const auto causes = Report(ReportBy::Hour).Causes();
    const std::vector<std::pair<std::string, std::int64_t>> expected = {
        {"校验不符", 2}, {"录音文件无法读取", 1}, {"模块无应答", 1}};
    EXPECT_EQ(causes, expected);
}

TEST_F(RecordReportTest, SocketsOperatorsAndSlowestModules) {
    const RecordReport report = Report(ReportBy::Hour);
    const std::vector<ReportCounts> sockets = report.Sockets();
    ASSERT_EQ(sockets.size(), 2u);
    EXPECT_EQ(sockets[0].label, "bench-1 · A1");
    EXPECT_EQ(sockets[0].counts.attempts, 6);
    EXPECT_EQ(sockets[0].counts.Count(RecordOutcome::Failed), 2);
    EXPECT_EQ(sockets[1].counts.attempts, 4);
    EXPECT_NEAR(*sockets[1].MeanDoneSeconds(), 90.0, 0.01);
    ASSERT_EQ(report.Operators().size(), 2u);
    ASSERT_EQ(report.Slowest().size(), 5u);  // the done modules
    EXPECT_NEAR(report.Slowest()[0].seconds, 90.0, 0.01);
    EXPECT_EQ(report.Slowest()[0].started, "2026-12-16 10:20:00");
    EXPECT_NEAR(report.Slowest()[4].seconds, 40.0, 0.01);
}

TEST_F(RecordReportTest, EachJobHasItsCountsAndAttemptsWithoutOneTheirOwn) {
    const std::vector<ReportCounts> jobs = Report(ReportBy::Hour).Jobs();
    ASSERT_EQ(jobs.size(), 3u);
    EXPECT_EQ(jobs[0].label, kNoJobLabel);
    EXPECT_EQ(jobs[0].counts.attempts, 6);
    EXPECT_EQ(jobs[1].label, "报警器<1>");
    EXPECT_EQ(jobs[1].counts.Count(RecordOutcome::Done), 1);
    EXPECT_EQ(jobs[2].label, "门铃");
    EXPECT_EQ(jobs[2].counts.attempts, 3);
    EXPECT_EQ(jobs[2].counts.Count(RecordOutcome::Failed), 1);
    // One of its three modules passed without a repair.
    EXPECT_DOUBLE_EQ(*jobs[2].counts.FirstPassYield(), 1.0 / 3.0);
}

int Occurrences(const std::string& text, const std::string& part) {
    int count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

TEST_F(RecordReportTest, TheHtmlShowsOneBarPerPeriodAndEscapesNames) {
    const std::string html = RecordReportHtml(Report(ReportBy::Hour), "来源：records.db");
    EXPECT_EQ(html.rfind("<!DOCTYPE html>", 0), 0u);
    EXPECT_EQ(Occurrences(html, "<g class=\"bar\""), 4);
    EXPECT_EQ(Occurrences(html, "<section"), 5);
    EXPECT_EQ(Occurrences(html, "<svg"), 3);
    EXPECT_NE(html.find("@page { size: A4"), std::string::npos);
    // Stopped attempts are said to be left out, with their number.
    EXPECT_NE(html.find("已停止的尝试（共 1 次）由操作员停止，不计入"), std::string::npos);
    // The Pareto's bars in the order of the causes.
    const std::regex cause("data-cause=\"([^\"]+)\"");
    std::vector<std::string> order;
    for (auto it = std::sregex_iterator(html.begin(), html.end(), cause);
         it != std::sregex_iterator(); ++it)
        order.push_back((*it)[1]);
    EXPECT_EQ(order, (std::vector<std::string>{"校验不符", "录音文件无法读取", "模块无应答"}));
    // The job table, its rows as the counts give them.
    EXPECT_NE(html.find("<h2>按作业</h2>"), std::string::npos);
    EXPECT_NE(html.find("<tr><td>门铃</td><td>3</td><td>2</td><td>1</td><td>0</td><td>0</td>"
                        "<td>0</td><td>33.3%</td><td>45.0</td></tr>"),
              std::string::npos);
    EXPECT_NE(html.find("<tr><td>报警器&lt;1&gt;</td>"), std::string::npos);
    EXPECT_EQ(html.find("<b>李</b>"), std::string::npos);
    EXPECT_NE(html.find("&lt;b&gt;李&lt;/b&gt;"), std::string::npos);
    // Nothing from outside the file.
    EXPECT_EQ(html.find("<script"), std::string::npos);
    EXPECT_EQ(html.find("http://www.w3.org/2000/svg"), html.find("http"));
}

TEST_F(RecordReportTest, AnEmptyRangeSaysSo) {
    const std::string html = RecordReportHtml(RecordReport(ReportBy::Day, kChina), "");
    EXPECT_NE(html.find("所选范围内没有记录"), std::string::npos);
    EXPECT_NE(html.find("没有失败的模块"), std::string::npos);
}

#ifndef _WIN32
// The bench's zone with summer time: each time in the time of its own season.
TEST(ReportZone, TheSystemZoneFollowsSummerTime) {
    const char* const before = std::getenv("TZ");
    const std::string kept = before ? before : "";
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    const struct {
        const char* utc;
        const char* local;
    } times[] = {
        {"2026-01-15T12:00:00.000Z", "2026-01-15 13:00:00"},
        {"2026-07-15T12:00:00.000Z", "2026-07-15 14:00:00"},
    };
    for (const auto& t : times)
        EXPECT_EQ(LocalTimeText(t.utc, kSystemZone), t.local);
    EXPECT_EQ(UtcStartOfLocalDay(2026, 1, 15, kSystemZone), "2026-01-14T23:00:00.000Z");
    EXPECT_EQ(UtcStartOfLocalDay(2026, 7, 15, kSystemZone), "2026-07-14T22:00:00.000Z");
    RecordReport report(ReportBy::Day, kSystemZone);
    RecordRow row;
    row.started = "2026-07-14T22:30:00.000Z";
    report.Add(row);
    ASSERT_EQ(report.Periods().size(), 1u);
    EXPECT_EQ(report.Periods()[0].label, "2026-07-15");
    EXPECT_NE(RecordReportHtml(report, "").find("（本地时间）"), std::string::npos);
    if (before)
        setenv("TZ", kept.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}
#endif

TEST(FailureCause, TheRowAndTheViewsNameTheSameCause) {
    struct CauseCase {
        std::optional<std::uint32_t> difference;
        const char* error;
        const char* cause;
    };
    const CauseCase cases[] = {
        {0x1000, "", "校验不符"},
        {{}, "no answer to the read at 0x001000: timed out", "回读无应答"},
        {{}, "timed out", "模块无应答"},
        {{}, "no answer after an erase: the module was pulled?", "模块无应答"},
        {{}, "line lost: Input/output error", "串口或线路故障"},
        {{}, "configuration block changed and not restored", "设置区被改动"},
        {{}, "something new", "其他"},
    };
    for (const CauseCase& c : cases) {
        RecordRow row;
        row.firstDifference = c.difference;
        row.error = c.error;
        EXPECT_EQ(FailureCauseOf(row), c.cause) << c.error;
    }
    EXPECT_NE(FailureCauseSql().find("'模块无应答'"), std::string::npos);
}

}  // namespace
}  // namespace pellrun::testing
