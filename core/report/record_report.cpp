#include "core/report/record_report.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>

#include "core/record/failure_cause.h"

namespace pellrun {

namespace {

constexpr const char* kUnfilled = "（未填）";

std::string Escaped(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string Format(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

std::string Percent(std::optional<double> share) {
    return share ? Format("%.1f%%", *share * 100) : "—";
}

std::string OrUnfilled(const std::string& text) {
    return text.empty() ? kUnfilled : text;
}

// "2026-12-16T11:48:01.123Z" as seconds since the epoch; false when it does not parse.
bool ParseUtc(const std::string& iso, std::time_t& seconds) {
    std::tm parts{};
    if (std::sscanf(iso.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d", &parts.tm_year, &parts.tm_mon,
                    &parts.tm_mday, &parts.tm_hour, &parts.tm_min, &parts.tm_sec) != 6)
        return false;
    parts.tm_year -= 1900;
    parts.tm_mon -= 1;
#ifdef _WIN32
    seconds = _mkgmtime(&parts);
#else
    seconds = timegm(&parts);
#endif
    return seconds != static_cast<std::time_t>(-1);
}

std::tm Broken(std::time_t seconds) {
    std::tm parts{};
#ifdef _WIN32
    gmtime_s(&parts, &seconds);
#else
    gmtime_r(&seconds, &parts);
#endif
    return parts;
}

std::string Printed(const std::tm& parts, const char* format) {
    char text[64];
    std::strftime(text, sizeof text, format, &parts);
    return text;
}

// A step for an axis up to `top` giving about five lines.
double TickStep(double top) {
    if (top <= 0) return 1;
    const double raw = top / 5;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (const double factor : {1.0, 2.0, 5.0, 10.0})
        if (raw <= factor * power) return std::max(1.0, factor * power);
    return 10 * power;
}

// Plot area of every chart, in SVG units.
constexpr double kWidth = 720, kHeight = 320;
constexpr double kLeft = 56, kRight = 56, kTop = 16, kBottom = 70;
constexpr double kPlotWidth = kWidth - kLeft - kRight, kPlotHeight = kHeight - kTop - kBottom;

std::string SvgOpen(const std::string& label) {
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " + Format("%.0f", kWidth) +
           " " + Format("%.0f", kHeight) + "\" role=\"img\" aria-label=\"" + Escaped(label) +
           "\">\n";
}

// The horizontal grid and left axis labels from 0 to `top`; `percent` labels them in %.
std::string Grid(double top, bool percent) {
    std::string out;
    const double step = percent ? 0.2 : TickStep(top);
    for (double value = 0; value <= top + 1e-9; value += step) {
        const double y = kTop + kPlotHeight - value / top * kPlotHeight;
        out += "<line class=\"grid\" x1=\"" + Format("%.1f", kLeft) + "\" x2=\"" +
               Format("%.1f", kLeft + kPlotWidth) + "\" y1=\"" + Format("%.1f", y) + "\" y2=\"" +
               Format("%.1f", y) + "\"/>";
        out += "<text class=\"axis\" x=\"" + Format("%.1f", kLeft - 6) + "\" y=\"" +
               Format("%.1f", y + 4) + "\" text-anchor=\"end\">" +
               (percent ? Format("%.0f%%", value * 100) : Format("%.0f", value)) + "</text>\n";
    }
    return out;
}

// A label under the slot at `x`, turned when the slots are narrow.
std::string SlotLabel(double x, const std::string& label, bool turned) {
    const double y = kTop + kPlotHeight + 14;
    if (!turned)
        return "<text class=\"axis\" x=\"" + Format("%.1f", x) + "\" y=\"" + Format("%.1f", y) +
               "\" text-anchor=\"middle\">" + Escaped(label) + "</text>\n";
    return "<text class=\"axis\" text-anchor=\"end\" transform=\"translate(" + Format("%.1f", x) +
           "," + Format("%.1f", y - 4) + ") rotate(-45)\">" + Escaped(label) + "</text>\n";
}

double SlotCentre(std::size_t index, std::size_t count) {
    return kLeft + (static_cast<double>(index) + 0.5) * kPlotWidth / static_cast<double>(count);
}

// Every k-th slot is labelled so that labels never overlap.
std::size_t LabelEvery(std::size_t count) {
    return std::max<std::size_t>(1, (count + 23) / 24);
}

std::string PeriodWord(ReportBy by) {
    switch (by) {
        case ReportBy::Hour:
            return "每小时";
        case ReportBy::Shift:
            return "每班";
        case ReportBy::Day:
            return "每天";
        case ReportBy::Station:
            break;
    }
    return "每个工位";
}

std::string StackedBars(const std::vector<ReportCounts>& periods, ReportBy by) {
    std::int64_t most = 1;
    for (const ReportCounts& period : periods)
        most = std::max(most, period.counts.attempts);
    const double step = TickStep(static_cast<double>(most));
    const double top = std::ceil(static_cast<double>(most) / step) * step;
    std::string out = SvgOpen(PeriodWord(by) + "的模块，按结果堆叠") + Grid(top, false);
    const double slot = kPlotWidth / static_cast<double>(std::max<std::size_t>(1, periods.size()));
    const double bar = std::max(1.0, slot * 0.7);
    const bool turned = periods.size() > 8;
    for (std::size_t i = 0; i < periods.size(); ++i) {
        const ReportCounts& period = periods[i];
        const double x = SlotCentre(i, periods.size()) - bar / 2;
        std::string tip = period.label + "：" + std::to_string(period.counts.attempts) + " 次";
        for (const OutcomeStyle& style : kOutcomeStyles)
            if (period.counts.Count(style.outcome) > 0)
                tip += "，" + std::string(style.name) + " " +
                       std::to_string(period.counts.Count(style.outcome));
        out += "<g class=\"bar\" data-period=\"" + Escaped(period.label) + "\"><title>" +
               Escaped(tip) + "</title>";
        double bottom = kTop + kPlotHeight;
        for (const OutcomeStyle& style : kOutcomeStyles) {
            const std::int64_t count = period.counts.Count(style.outcome);
            if (count == 0) continue;
            const double height = static_cast<double>(count) / top * kPlotHeight;
            bottom -= height;
            out += "<rect x=\"" + Format("%.1f", x) + "\" y=\"" + Format("%.1f", bottom) +
                   "\" width=\"" + Format("%.1f", bar) + "\" height=\"" + Format("%.1f", height) +
                   "\" fill=\"" + style.colour + "\"/>";
        }
        out += "</g>\n";
        if (i % LabelEvery(periods.size()) == 0)
            out += SlotLabel(SlotCentre(i, periods.size()), period.label, turned);
    }
    return out + "</svg>\n";
}

std::string Legend() {
    std::string out = "<p class=\"legend\">";
    for (const OutcomeStyle& style : kOutcomeStyles)
        out += std::string("<span><i style=\"background:") + style.colour + "\"></i>" + style.name +
               "</span>";
    return out + "</p>\n";
}

std::string YieldLine(const std::vector<ReportCounts>& periods, ReportBy by) {
    std::string out = SvgOpen(PeriodWord(by) + "的一次通过率") + Grid(1.0, true);
    std::string points;
    const bool turned = periods.size() > 8;
    for (std::size_t i = 0; i < periods.size(); ++i) {
        const double x = SlotCentre(i, periods.size());
        if (i % LabelEvery(periods.size()) == 0) out += SlotLabel(x, periods[i].label, turned);
        const auto yield = periods[i].counts.FirstPassYield();
        if (!yield) continue;
        const double y = kTop + kPlotHeight - *yield * kPlotHeight;
        points += (points.empty() ? "" : " ") + Format("%.1f", x) + "," + Format("%.1f", y);
        out += "<circle class=\"point\" cx=\"" + Format("%.1f", x) + "\" cy=\"" +
               Format("%.1f", y) + "\" r=\"3\"><title>" +
               Escaped(periods[i].label + "：" + Percent(yield)) + "</title></circle>\n";
    }
    if (!points.empty())
        out += "<polyline class=\"yield\" fill=\"none\" points=\"" + points + "\"/>\n";
    return out + "</svg>\n";
}

std::string Pareto(const std::vector<std::pair<std::string, std::int64_t>>& causes) {
    std::int64_t total = 0, most = 1;
    for (const auto& [cause, count] : causes) {
        total += count;
        most = std::max(most, count);
    }
    const double step = TickStep(static_cast<double>(most));
    const double top = std::ceil(static_cast<double>(most) / step) * step;
    std::string out = SvgOpen("失败原因的帕累托图") + Grid(top, false);
    const double slot = kPlotWidth / static_cast<double>(std::max<std::size_t>(1, causes.size()));
    const double bar = slot * 0.6;
    std::string points;
    std::int64_t running = 0;
    for (std::size_t i = 0; i < causes.size(); ++i) {
        const auto& [cause, count] = causes[i];
        running += count;
        const double centre = SlotCentre(i, causes.size());
        const double height = static_cast<double>(count) / top * kPlotHeight;
        out += "<g class=\"cause\" data-cause=\"" + Escaped(cause) + "\"><title>" +
               Escaped(cause + "：" + std::to_string(count) + " 次") + "</title><rect x=\"" +
               Format("%.1f", centre - bar / 2) + "\" y=\"" +
               Format("%.1f", kTop + kPlotHeight - height) + "\" width=\"" + Format("%.1f", bar) +
               "\" height=\"" + Format("%.1f", height) + "\" fill=\"" + kCauseColour + "\"/></g>\n";
        out += SlotLabel(centre, cause, causes.size() > 6);
        const double share = static_cast<double>(running) / static_cast<double>(total);
        const double y = kTop + kPlotHeight - share * kPlotHeight;
        points += (points.empty() ? "" : " ") + Format("%.1f", centre) + "," + Format("%.1f", y);
        out += "<circle class=\"point\" cx=\"" + Format("%.1f", centre) + "\" cy=\"" +
               Format("%.1f", y) + "\" r=\"3\"/>";
    }
    // The cumulative share against the right axis.
    for (int tenth = 0; tenth <= 10; tenth += 2) {
        const double y = kTop + kPlotHeight - tenth / 10.0 * kPlotHeight;
        out += "<text class=\"axis\" x=\"" + Format("%.1f", kLeft + kPlotWidth + 6) + "\" y=\"" +
               Format("%.1f", y + 4) + "\">" + std::to_string(tenth * 10) + "%</text>";
    }
    if (!points.empty())
        out += "\n<polyline class=\"cumulative\" fill=\"none\" points=\"" + points + "\"/>\n";
    return out + "</svg>\n";
}

std::string CountsTable(const char* title, const char* what,
                        const std::vector<ReportCounts>& groups) {
    std::string out = std::string("<h2>") + title +
                      "</h2>\n<table class=\"counts\"><thead><tr><th>" + what +
                      "</th><th>尝试</th><th>完成</th><th>失败</th><th>未校验</th><th>中断</th>"
                      "<th>已停止</th><th>一次通过率</th><th>平均用时（秒）</th></tr></thead>"
                      "<tbody>\n";
    for (const ReportCounts& group : groups) {
        const RecordCounts& c = group.counts;
        const auto mean = group.MeanDoneSeconds();
        out += "<tr><td>" + Escaped(group.label) + "</td><td>" + std::to_string(c.attempts) +
               "</td><td>" + std::to_string(c.Count(RecordOutcome::Done)) + "</td><td>" +
               std::to_string(c.Count(RecordOutcome::Failed)) + "</td><td>" +
               std::to_string(c.Count(RecordOutcome::Unverified)) + "</td><td>" +
               std::to_string(c.Count(RecordOutcome::Interrupted)) + "</td><td>" +
               std::to_string(c.Count(RecordOutcome::Stopped)) + "</td><td>" +
               Percent(c.FirstPassYield()) + "</td><td>" + (mean ? Format("%.1f", *mean) : "—") +
               "</td></tr>\n";
    }
    return out + "</tbody></table>\n";
}

constexpr const char* kStyle = R"(<style>
@page { size: A4; margin: 12mm; }
body { font-family: "Noto Sans CJK SC", "Microsoft YaHei", "SimSun", sans-serif; color: #222;
       max-width: 186mm; margin: 0 auto; font-size: 10.5pt; }
section { break-after: page; page-break-after: always; padding: 4mm 0; }
section:last-child { break-after: auto; page-break-after: auto; }
h1 { font-size: 18pt; margin: 0 0 2mm; } h2 { font-size: 13pt; margin: 4mm 0 2mm; }
svg { width: 100%; height: auto; display: block; }
svg .grid { stroke: #ddd; stroke-width: 1; } svg .axis { font-size: 11px; fill: #555; }
svg .yield { stroke: #2c6fb7; stroke-width: 2; } svg .cumulative { stroke: #333; stroke-width: 2; }
svg .point { fill: #2c6fb7; }
table { border-collapse: collapse; width: 100%; margin-bottom: 3mm; }
th, td { border: 1px solid #ccc; padding: 1mm 2mm; text-align: right; }
th:first-child, td:first-child { text-align: left; } th { background: #f2f2f2; }
tr { break-inside: avoid; page-break-inside: avoid; }
.legend span { margin-right: 5mm; } .legend i { display: inline-block; width: 3mm; height: 3mm;
  margin-right: 1mm; vertical-align: middle; }
.note { color: #555; font-size: 9.5pt; }
</style>
)";

}  // namespace

std::optional<ReportBy> ParseReportBy(const std::string& name) {
    if (name == "hour") return ReportBy::Hour;
    if (name == "shift") return ReportBy::Shift;
    if (name == "day") return ReportBy::Day;
    if (name == "station") return ReportBy::Station;
    return std::nullopt;
}

void ReportCounts::Add(const RecordRow& row) {
    ++counts.attempts;
    ++counts.byOutcome[static_cast<int>(row.outcome)];
    if (row.outcome != RecordOutcome::Done) return;
    if (row.repairs == 0) ++counts.doneWithoutRepair;
    if (row.seconds) {
        doneSeconds += *row.seconds;
        ++timedDone;
    }
}

std::optional<double> ReportCounts::MeanDoneSeconds() const {
    if (timedDone == 0) return std::nullopt;
    return doneSeconds / static_cast<double>(timedDone);
}

RecordReport::RecordReport(ReportBy by, int utcOffsetMinutes)
    : by_(by), utcOffsetMinutes_(utcOffsetMinutes) {}

// The offset in minutes `utcOffsetMinutes` stands for at `seconds`.
static int OffsetAt(int utcOffsetMinutes, std::time_t seconds) {
    return utcOffsetMinutes == kSystemZone ? UtcOffsetMinutesAt(seconds) : utcOffsetMinutes;
}

std::string LocalTimeText(const std::string& iso, int utcOffsetMinutes) {
    std::time_t seconds = 0;
    if (!ParseUtc(iso, seconds)) return iso;
    return Printed(Broken(seconds + OffsetAt(utcOffsetMinutes, seconds) * 60), "%Y-%m-%d %H:%M:%S");
}

std::string UtcStartOfLocalDay(int year, int month, int day, int utcOffsetMinutes) {
    std::tm parts{};
    parts.tm_year = year - 1900;
    parts.tm_mon = month - 1;
    parts.tm_mday = day;
    std::time_t midnight = 0;
    if (utcOffsetMinutes == kSystemZone) {
        parts.tm_isdst = -1;  // whichever the zone has on that day
        midnight = std::mktime(&parts);
    } else {
#ifdef _WIN32
        midnight = _mkgmtime(&parts) - utcOffsetMinutes * 60;
#else
        midnight = timegm(&parts) - utcOffsetMinutes * 60;
#endif
    }
    return Printed(Broken(midnight), "%Y-%m-%dT%H:%M:%S.000Z");
}

std::pair<std::string, std::string> RecordReport::PeriodOf(const RecordRow& row) const {
    if (by_ == ReportBy::Station) return {row.station, OrUnfilled(row.station)};
    std::time_t seconds = 0;
    if (!ParseUtc(row.started, seconds)) return {row.started, row.started};
    const int offset = OffsetAt(utcOffsetMinutes_, seconds);
    const std::tm local = Broken(seconds + offset * 60);
    if (by_ == ReportBy::Hour) {
        const std::string hour = Printed(local, "%Y-%m-%d %H:00");
        return {hour, hour};
    }
    if (by_ == ReportBy::Day) {
        const std::string day = Printed(local, "%Y-%m-%d");
        return {day, day};
    }
    // A shift's day is the day it began: the night's early hours belong to the day before.
    int shift = 0;
    for (int i = 0; i < 3; ++i)
        if (local.tm_hour >= kShiftStartHours[i]) shift = i;
    std::time_t day = seconds + offset * 60;
    if (local.tm_hour < kShiftStartHours[0]) {
        shift = 2;
        day -= 24 * 3600;
    }
    const std::string date = Printed(Broken(day), "%Y-%m-%d");
    return {date + " " + std::to_string(shift), date + " " + kShiftNames[shift]};
}

void RecordReport::Add(const RecordRow& row) {
    total_.Add(row);
    const auto [key, label] = PeriodOf(row);
    ReportCounts& period = periods_[key];
    period.label = label;
    period.Add(row);

    const std::string place = row.socket.empty() ? row.port : row.socket;
    ReportCounts& socket = sockets_[row.station + '\x1f' + place];
    socket.label = row.station + " · " + place;
    socket.Add(row);
    ReportCounts& person = operators_[row.operatorName];
    person.label = OrUnfilled(row.operatorName);
    person.Add(row);
    ReportCounts& batch = batches_[row.batch];
    batch.label = OrUnfilled(row.batch);
    batch.Add(row);
    ReportCounts& job = jobs_[row.job];
    job.label = row.job.empty() ? kNoJobLabel : row.job;
    job.Add(row);

    if (row.outcome == RecordOutcome::Failed) ++causes_[FailureCauseOf(row)];

    const std::string started = LocalTime(row.started);
    if (first_.empty() || started < first_) first_ = started;
    if (last_.empty() || started > last_) last_ = started;

    if (row.outcome == RecordOutcome::Done && row.seconds &&
        (slowest_.size() < kSlowestShown || *row.seconds > slowest_.back().seconds)) {
        SlowModule slow{started,          row.station, row.port,    row.socket,
                        row.operatorName, row.batch,   *row.seconds};
        const auto at = std::upper_bound(
            slowest_.begin(), slowest_.end(), slow,
            [](const SlowModule& a, const SlowModule& b) { return a.seconds > b.seconds; });
        slowest_.insert(at, std::move(slow));
        if (slowest_.size() > kSlowestShown) slowest_.pop_back();
    }
}

std::vector<ReportCounts> RecordReport::Values(const std::map<std::string, ReportCounts>& groups) {
    std::vector<ReportCounts> out;
    out.reserve(groups.size());
    for (const auto& [key, group] : groups)
        out.push_back(group);
    return out;
}

std::vector<std::pair<std::string, std::int64_t>> RecordReport::Causes() const {
    std::vector<std::pair<std::string, std::int64_t>> out(causes_.begin(), causes_.end());
    std::stable_sort(out.begin(), out.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    return out;
}

std::string RecordReportHtml(const RecordReport& report, const std::string& heading) {
    const RecordCounts& total = report.Total().counts;
    const std::vector<ReportCounts> periods = report.Periods();
    const auto causes = report.Causes();
    char zone[16] = "本地时间";
    const int offset = report.UtcOffsetMinutes();
    if (offset != kSystemZone)
        std::snprintf(zone, sizeof zone, "UTC%c%02d:%02d", offset < 0 ? '-' : '+',
                      std::abs(offset) / 60, std::abs(offset) % 60);

    std::string html =
        "<!DOCTYPE html>\n<html lang=\"zh-CN\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<title>生产报表</title>\n";
    html += kStyle;
    html += "</head>\n<body>\n";

    html += "<section id=\"periods\">\n<h1>生产报表</h1>\n<p>" + Escaped(heading) + "</p>\n<p>";
    if (total.attempts == 0) {
        html += "所选范围内没有记录。";
    } else {
        html += Escaped(report.First()) + " 至 " + Escaped(report.Last()) + "（" + zone +
                "）：共 " + std::to_string(total.attempts) + " 次尝试，完成 " +
                std::to_string(total.Count(RecordOutcome::Done)) + "，失败 " +
                std::to_string(total.Count(RecordOutcome::Failed)) + "，一次通过率 " +
                Percent(total.FirstPassYield()) + "。";
    }
    html += "</p>\n<h2>" + PeriodWord(report.By()) + "的模块（按结果堆叠）</h2>\n" +
            StackedBars(periods, report.By()) + Legend() + "</section>\n";

    html += "<section id=\"yield\">\n<h2>" + PeriodWord(report.By()) + "的一次通过率</h2>\n" +
            YieldLine(periods, report.By()) +
            "<p class=\"note\">一次通过率 = 未经修复即完成的模块 ÷ 尝试次数。已停止的尝试（共 " +
            std::to_string(total.Count(RecordOutcome::Stopped)) +
            " 次）由操作员停止，不计入。</p>\n</section>\n";

    html += "<section id=\"causes\">\n<h2>失败原因</h2>\n";
    if (causes.empty()) {
        html += "<p>没有失败的模块。</p>\n";
    } else {
        html += Pareto(causes) +
                "<table class=\"causes\"><thead><tr><th>原因</th><th>次数</th><th>占比</th>"
                "<th>累计</th></tr></thead><tbody>\n";
        std::int64_t failed = 0, running = 0;
        for (const auto& cause : causes)
            failed += cause.second;
        for (const auto& [cause, count] : causes) {
            running += count;
            html +=
                "<tr><td>" + Escaped(cause) + "</td><td>" + std::to_string(count) + "</td><td>" +
                Percent(static_cast<double>(count) / static_cast<double>(failed)) + "</td><td>" +
                Percent(static_cast<double>(running) / static_cast<double>(failed)) +
                "</td></tr>\n";
        }
        html += "</tbody></table>\n";
    }
    html += "</section>\n";

    html += "<section id=\"groups\">\n" + CountsTable("按插座", "工位 · 插座", report.Sockets()) +
            CountsTable("按操作员", "操作员", report.Operators()) +
            CountsTable("按批次", "批次", report.Batches()) +
            CountsTable("按作业", "作业", report.Jobs()) + "</section>\n";

    html += "<section id=\"slowest\">\n<h2>最慢的模块</h2>\n";
    if (report.Slowest().empty()) {
        html += "<p>没有已完成的模块。</p>\n";
    } else {
        html +=
            "<table class=\"slowest\"><thead><tr><th>开始时间</th><th>工位</th><th>端口</th>"
            "<th>插座</th><th>操作员</th><th>批次</th><th>用时（秒）</th></tr></thead><tbody>\n";
        for (const SlowModule& slow : report.Slowest())
            html += "<tr><td>" + Escaped(slow.started) + "</td><td>" + Escaped(slow.station) +
                    "</td><td>" + Escaped(slow.port) + "</td><td>" + Escaped(slow.socket) +
                    "</td><td>" + Escaped(slow.operatorName) + "</td><td>" + Escaped(slow.batch) +
                    "</td><td>" + Format("%.1f", slow.seconds) + "</td></tr>\n";
        html += "</tbody></table>\n";
    }
    html += "</section>\n</body>\n</html>\n";
    return html;
}

namespace {

// A path as UTF-8, for messages: the system's code page cannot name every file.
std::string PathText(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return {reinterpret_cast<const char*>(text.data()), text.size()};
}

}  // namespace

bool WriteRecordReport(const std::filesystem::path& path, const std::string& html,
                       std::string& error) {
    std::filesystem::path temporary = path;
    temporary += ".partial";
    // Opened by the path itself (wide on Windows), so a Chinese name opens in any code page.
    std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
    if (!file) {
        error = PathText(temporary) + ": " + std::strerror(errno);
        return false;
    }
    file.write(html.data(), static_cast<std::streamsize>(html.size()));
    file.close();
    if (file.fail()) {
        error = PathText(path) + ": " + std::strerror(errno);
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        return false;
    }
    std::error_code renamed;
    std::filesystem::rename(temporary, path, renamed);
    if (renamed) {
        error = PathText(path) + ": " + renamed.message();
        std::filesystem::remove(temporary, renamed);
        return false;
    }
    return true;
}

int LocalUtcOffsetMinutes() {
    return UtcOffsetMinutesAt(std::time(nullptr));
}

int UtcOffsetMinutesAt(std::time_t now) {
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &now);
    std::tm utc{};
    gmtime_s(&utc, &now);
    return static_cast<int>(std::difftime(std::mktime(&local), std::mktime(&utc)) / 60);
#else
    localtime_r(&now, &local);
    return static_cast<int>(local.tm_gmtoff / 60);
#endif
}

}  // namespace pellrun
