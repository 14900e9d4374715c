// The production report: what a supervisor reads from the record in a minute, as one
// self-contained HTML file (inline CSS and SVG, no script, no outside file) that opens in any
// browser and prints one A4 page per section:
//   - attempts per period, stacked by outcome;
//   - first-pass yield per period, stopped attempts left out (the page says so);
//   - failures by cause, most frequent first, as a Pareto chart with the cumulative share;
//   - tables per socket, operator, batch and production job;
//   - the slowest done modules.
//
//   RecordReport report(ReportBy::Hour, utcOffsetMinutes);
//   record.Each(filter, [&](const RecordRow& row) { report.Add(row); return true; }, error);
//   const std::string html = RecordReportHtml(report, heading);
//
// The rows are added one at a time and only counts are kept, so a record of years reports in
// little memory.
#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/record/record_types.h"

namespace pellrun {

enum class ReportBy { Hour, Shift, Day, Station };
// "hour", "shift", "day", "station"
std::optional<ReportBy> ParseReportBy(const std::string& name);

// The shifts of a day, in local time: 早班 06:00–14:00, 中班 14:00–22:00, 夜班 22:00–06:00
// (a night shift belongs to the day it began).
inline constexpr int kShiftStartHours[] = {6, 14, 22};
inline constexpr const char* kShiftNames[] = {"早班", "中班", "夜班"};

// The outcomes in the order every chart stacks them, with their names and colours ("#rrggbb"),
// so that the report and both windows draw alike.
struct OutcomeStyle {
    RecordOutcome outcome;
    const char* name;
    const char* colour;
};
inline constexpr OutcomeStyle kOutcomeStyles[] = {
    {RecordOutcome::Done, "完成", "#3a8f3a"},
    {RecordOutcome::Failed, "失败", "#c0392b"},
    {RecordOutcome::Unverified, "未校验", "#e69a28"},
    {RecordOutcome::Interrupted, "中断", "#8e5ea2"},
    {RecordOutcome::Stopped, "已停止", "#9a9a9a"},
};
// The colour of the yield line and of the Pareto's bars.
inline constexpr const char* kYieldColour = "#2c6fb7";
inline constexpr const char* kCauseColour = "#c0392b";

// As a `utcOffsetMinutes`: the bench's own zone at each instant, so that a time of the winter
// shows in winter time and one of the summer in summer time where the zone has them.
inline constexpr int kSystemZone = std::numeric_limits<int>::min();

// "2026-12-16T11:48:01.123Z" at `utcOffsetMinutes` as "2026-12-16 19:48:01"; as given when it
// does not parse.
std::string LocalTimeText(const std::string& iso, int utcOffsetMinutes);
// The start of the local day `year`-`month`-`day` as the record's UTC text.
std::string UtcStartOfLocalDay(int year, int month, int day, int utcOffsetMinutes);

// The counts of one group of rows.
struct ReportCounts {
    std::string label;
    RecordCounts counts;
    double doneSeconds = 0;  // summed over the done attempts that have a duration
    std::int64_t timedDone = 0;

    void Add(const RecordRow& row);
    std::optional<double> MeanDoneSeconds() const;
};

struct SlowModule {
    std::string started;  // local time, "YYYY-MM-DD HH:MM:SS"
    std::string station, port, socket, operatorName, batch;
    double seconds = 0;
};

class RecordReport {
  public:
    // `utcOffsetMinutes`: the bench's local time against UTC (+480 in China), or kSystemZone,
    // for hours, shifts and days.
    RecordReport(ReportBy by, int utcOffsetMinutes);

    void Add(const RecordRow& row);

    ReportBy By() const { return by_; }
    int UtcOffsetMinutes() const { return utcOffsetMinutes_; }
    const ReportCounts& Total() const { return total_; }
    // In time order (or by station name).
    std::vector<ReportCounts> Periods() const { return Values(periods_); }
    // Failed attempts per cause, most frequent first (ties by name).
    std::vector<std::pair<std::string, std::int64_t>> Causes() const;
    std::vector<ReportCounts> Sockets() const { return Values(sockets_); }
    std::vector<ReportCounts> Operators() const { return Values(operators_); }
    std::vector<ReportCounts> Batches() const { return Values(batches_); }
    // Attempts without a job come first, under kNoJobLabel.
    std::vector<ReportCounts> Jobs() const { return Values(jobs_); }
    // The slowest done modules, slowest first.
    const std::vector<SlowModule>& Slowest() const { return slowest_; }
    // The first and last start seen (local time); empty without rows.
    const std::string& First() const { return first_; }
    const std::string& Last() const { return last_; }

    // LocalTimeText() at the report's offset.
    std::string LocalTime(const std::string& iso) const {
        return LocalTimeText(iso, utcOffsetMinutes_);
    }

  private:
    static std::vector<ReportCounts> Values(const std::map<std::string, ReportCounts>& groups);
    // The period's sort key and label.
    std::pair<std::string, std::string> PeriodOf(const RecordRow& row) const;

    ReportBy by_;
    int utcOffsetMinutes_;
    ReportCounts total_;
    std::map<std::string, ReportCounts> periods_, sockets_, operators_, batches_, jobs_;
    std::map<std::string, std::int64_t> causes_;
    std::vector<SlowModule> slowest_;
    std::string first_, last_;
};

inline constexpr std::size_t kSlowestShown = 10;
// The job table's label for attempts written without a production job.
inline constexpr const char* kNoJobLabel = "（无作业）";

// The report as one HTML document; `heading` says what it covers (filters, source).
std::string RecordReportHtml(const RecordReport& report, const std::string& heading);

// Writes `html` beside `path` and renames it over `path`: a failure never leaves half a report,
// and a link at `path` is replaced, not written through. False with the OS's reason.
bool WriteRecordReport(const std::filesystem::path& path, const std::string& html,
                       std::string& error);

// The bench's offset from UTC in minutes, now or at `seconds` since the epoch.
int LocalUtcOffsetMinutes();
int UtcOffsetMinutesAt(std::time_t seconds);

}  // namespace pellrun
