// pellrun-cli record: the production record read from a terminal (list, summary), where it is
// kept (target, station), and the global --record that chooses it for every command.
#include <cstdio>
#include <ctime>
#include <iostream>
#include <memory>
#include <string>

#include "cli/commands.h"
#include "cli/exit_codes.h"
#include "core/record/postgres_connection.h"
#include "core/record/production_record.h"
#include "core/record/record_format.h"
#include "core/record/record_settings.h"
#include "core/record/record_views.h"
#include "core/report/record_report.h"
#include "core/settings/private_profile.h"

namespace pellrun::cli {

namespace {

struct FilterOptions {
    std::string since, until, outcome, port, station, batch, operatorName, job, serial;
};

struct ListOptions {
    FilterOptions filter;
    bool json = false;
    bool csv = false;
};

struct ReportOptions {
    FilterOptions filter;
    std::string by = "hour";
    std::string output;
};

struct SummaryOptions {
    FilterOptions filter;
    bool json = false;
    // Empty means no grouping; other values are limited by the IsMember check in AddRecordCommand.
    std::string by;
};

// Needs exactly three conversions, so the trailing %c must find nothing. 2026-12-16 passes;
// 2026-1-167 also has ten characters, but %2d stops after 16 and %c takes the 7, which makes four.
bool IsDate(const std::string& text) {
    int year = 0, month = 0, day = 0;
    char end = 0;
    return text.size() == 10 &&
           std::sscanf(text.c_str(), "%4d-%2d-%2d%c", &year, &month, &day, &end) == 3 &&
           month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

// A UTC date (YYYY-MM-DD) or a whole ISO 8601 UTC time (YYYY-MM-DDTHH:MM:SS[.mmm]Z).
CLI::Validator DateOrTime() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            // To CLI11 an empty string from a validator means accepted; any other text becomes the
            // error message.
            if (IsDate(text)) return {};
            // The shortest time form, 2026-12-16T11:48:01Z, has 20 characters; with milliseconds
            // it has 24. The length is tested first so that text[10] lies within the string.
            if (text.size() >= 20 && IsDate(text.substr(0, 10)) && text[10] == 'T' &&
                text.back() == 'Z')
                return {};
            return "not a date (YYYY-MM-DD, UTC) or time (YYYY-MM-DDTHH:MM:SSZ): " + text;
        },
        "DATE");
}

// The day after a date: --until takes in the whole of its day.
std::string NextDay(const std::string& date) {
    // A tm counts years from 1900 and months from 0. The day may run past the end of the month:
    // December 31 becomes day 32, which the conversion below carries into January 1 of the next
    // year.
    std::tm parts{};
    std::sscanf(date.c_str(), "%4d-%2d-%2d", &parts.tm_year, &parts.tm_mon, &parts.tm_mday);
    parts.tm_year -= 1900;
    parts.tm_mon -= 1;
    parts.tm_mday += 1;
#ifdef _WIN32
    // Both platform calls read the fields as UTC; mktime would apply the local time zone and could
    // shift the day.
    const std::time_t next = _mkgmtime(&parts);
#else
    const std::time_t next = timegm(&parts);
#endif
    // The first ten characters are the date part, the same form the user types.
    return IsoUtc(RecordClock::from_time_t(next)).substr(0, 10);
}

void AddFilterOptions(CLI::App* command, FilterOptions& filter) {
    command->add_option("--since", filter.since, "Attempts started on or after DATE (UTC)")
        ->check(DateOrTime());
    command->add_option("--until", filter.until, "Attempts started up to and including DATE (UTC)")
        ->check(DateOrTime());
    command->add_option("--outcome", filter.outcome, "Only this outcome")
        ->check(CLI::IsMember({"done", "failed", "stopped", "unverified", "interrupted"}));
    command->add_option("--port", filter.port, "Only this port");
    command->add_option("--station", filter.station, "Only this station");
    command->add_option("--batch", filter.batch, "Only this batch");
    command->add_option("--operator", filter.operatorName, "Only this operator");
    command->add_option("--job", filter.job, "Only modules of the production job NAME");
    command->add_option("--serial", filter.serial, "Only the module with this serial");
}

RecordFilter FilterOf(const FilterOptions& options) {
    RecordFilter filter;
    filter.since = options.since;
    filter.until = IsDate(options.until) ? NextDay(options.until) : options.until;
    if (!options.outcome.empty()) filter.outcome = ParseRecordOutcome(options.outcome);
    filter.port = options.port;
    filter.station = options.station;
    filter.batch = options.batch;
    filter.operatorName = options.operatorName;
    filter.job = options.job;
    filter.serial = options.serial;
    return filter;
}

std::unique_ptr<ProductionRecord> OpenOrSay(const CliOptions& shared) {
    std::string error;
    auto record = OpenCommandRecord(shared, error);
    if (!record) std::cerr << "cannot open the production record: " << error << std::endl;
    return record;
}

// "2026-12-16T11:48:01.123Z" as "2026-12-16 11:48:01".
std::string ShortTime(const std::string& iso) {
    // substr from 0 accepts a shorter or even empty string, and the length test keeps the index on
    // the next line inside it.
    std::string text = iso.substr(0, 19);
    if (text.size() > 10) text[10] = ' ';
    return text;
}

void Print(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
}

std::string ListTextHeader() {
    char line[160];
    std::snprintf(line, sizeof line,
                  "%6s  %-19s  %-14s  %-6s  %-11s  %-5s  %4s  %8s  %-12s  %3s  %s\n", "id",
                  "started (UTC)", "port", "socket", "outcome", "check", "recs", "seconds", "job",
                  "id#", "details");
    return line;
}

std::string ListTextLine(const RecordRow& row) {
    std::string details = row.error;
    if (row.firstDifference)
        details += (details.empty() ? "" : " ") + FlashAddressText(*row.firstDifference);
    if (!row.file.empty()) details += (details.empty() ? "" : " ") + row.file;
    if (row.repairs > 0) details += " (repairs: " + std::to_string(row.repairs) + ")";
    if (row.undelivered)
        details +=
            (details.empty() ? "" : " ") + std::string("[undelivered: ") + *row.undelivered + "]";
    const std::string seconds =
        row.seconds ? std::to_string(static_cast<long long>(*row.seconds + 0.5)) : "-";
    const std::string deviceId = row.deviceId ? std::to_string(*row.deviceId) : "-";
    char line[512];
    std::snprintf(
        line, sizeof line, "%6lld  %-19s  %-14s  %-6s  %-11s  %-5s  %4d  %8s  %-12s  %3s  ",
        static_cast<long long>(row.id), ShortTime(row.started).c_str(), row.port.c_str(),
        row.socket.c_str(), RecordOutcomeName(row.outcome), row.verifyAsked.c_str(), row.recordings,
        seconds.c_str(), row.job.empty() ? "-" : row.job.c_str(), deviceId.c_str());
    return line + details + "\n";
}

// Rows go out as they are read, through one buffer, so a record of years lists in the memory
// of a few rows.
int RunList(const CliOptions& shared, const ListOptions& options) {
    auto record = OpenOrSay(shared);
    if (!record) return kExitFailed;
    constexpr std::size_t kFlushAt = 1 << 20;
    std::string out;
    out.reserve(kFlushAt + 4096);
    bool first = true;
    std::string error;
    const bool listed = record->Each(
        FilterOf(options.filter),
        [&](const RecordRow& row) {
            if (options.json) {
                out += first ? "[\n" : ",\n";
                AppendRecordRowJson(row, out);
            } else if (options.csv) {
                if (first) out += RecordCsvHeader();
                AppendRecordCsvLine(row, out);
            } else {
                if (first) out += ListTextHeader();
                out += ListTextLine(row);
            }
            first = false;
            if (out.size() >= kFlushAt) {
                Print(out);
                out.clear();
            }
            return true;
        },
        error);
    if (listed && first) {  // no rows
        if (options.json) out += "[";
        if (options.csv) out += RecordCsvHeader();
        if (!options.json && !options.csv) out += ListTextHeader();
    }
    // A listing cut short by a failure is left unclosed: it must not read as complete.
    if (listed && options.json) out += first ? "]\n" : "\n]\n";
    Print(out);
    std::fflush(stdout);
    if (!listed) {
        std::cerr << record->Describe() << ": " << error << std::endl;
        return kExitFailed;
    }
    return kExitOk;
}

std::string CountsText(const RecordCounts& counts) {
    std::string text = std::to_string(counts.attempts) + " attempts:";
    for (const RecordOutcome outcome : kRecordOutcomes)
        text += std::string(" ") + RecordOutcomeName(outcome) + " " +
                std::to_string(counts.Count(outcome));
    char figures[96];
    const auto yield = counts.FirstPassYield();
    // The dashes stay in place for a figure that has no value, for example a median when none was
    // computed.
    char yieldText[16] = "-", medianText[32] = "-";
    // The yield is a fraction: 0.975 shows as 97.5 %.
    if (yield) std::snprintf(yieldText, sizeof yieldText, "%.1f %%", *yield * 100);
    if (counts.medianDoneSeconds)
        std::snprintf(medianText, sizeof medianText, "%.1f s", *counts.medianDoneSeconds);
    // The buffer holds the longest case: 44 fixed characters plus at most 15 and 31 from the two
    // texts make 90, and the terminator 91 of 96.
    std::snprintf(figures, sizeof figures, "; first-pass yield %s; median %s per done module",
                  yieldText, medianText);
    return text + figures;
}

int RunSummary(const CliOptions& shared, const SummaryOptions& options) {
    auto record = OpenOrSay(shared);
    if (!record) return kExitFailed;
    const RecordGrouping grouping =
        options.by.empty() ? RecordGrouping::None : *ParseRecordGrouping(options.by);
    RecordSummary summary;
    std::string error;
    if (!record->Summarize(FilterOf(options.filter), grouping, summary, error)) {
        std::cerr << record->Describe() << ": " << error << std::endl;
        return kExitFailed;
    }
    if (options.json) {
        std::cout << RecordSummaryJson(summary) << std::flush;
        return kExitOk;
    }
    std::cout << CountsText(summary.total) << "\n";
    for (const RecordCounts& group : summary.groups)
        std::cout << "  " << (group.group.empty() ? "(none)" : group.group) << ": "
                  << CountsText(group) << "\n";
    std::cout << std::flush;
    return kExitOk;
}

// What the report covers, for its first lines.
std::string ReportHeading(const ProductionRecord& record, const FilterOptions& filter) {
    std::string heading = "来源：" + record.Describe();
    const std::pair<const char*, const std::string*> parts[] = {
        {"起", &filter.since},           {"止", &filter.until},     {"结果", &filter.outcome},
        {"端口", &filter.port},          {"工位", &filter.station}, {"批次", &filter.batch},
        {"操作员", &filter.operatorName}};
    for (const auto& [name, value] : parts)
        if (!value->empty()) heading += std::string("；") + name + "：" + *value;
    return heading;
}

int RunReport(const CliOptions& shared, const ReportOptions& options) {
    auto record = OpenOrSay(shared);
    if (!record) return kExitFailed;
    RecordReport report(*ParseReportBy(options.by), kSystemZone);
    std::string error;
    if (!record->Each(
            FilterOf(options.filter),
            [&](const RecordRow& row) {
                report.Add(row);
                return true;
            },
            error)) {
        std::cerr << record->Describe() << ": " << error << std::endl;
        return kExitFailed;
    }
    if (!WriteRecordReport(options.output,
                           RecordReportHtml(report, ReportHeading(*record, options.filter)),
                           error)) {
        std::cerr << error << std::endl;
        return kExitFailed;
    }
    std::cout << options.output << ": " << report.Total().counts.attempts << " attempts"
              << std::endl;
    return kExitOk;
}

int RunViews(const CliOptions& shared) {
    auto record = OpenOrSay(shared);
    if (!record) return kExitFailed;
    std::string error;
    if (!record->CreateViews(error)) {
        std::cerr << record->Describe() << ": " << error << std::endl;
        return kExitFailed;
    }
    for (const std::string& view : RecordViewNames())
        std::cout << view << "\n";
    std::cout << std::flush;
    return kExitOk;
}

// Without a value: prints where the record is kept. With one: keeps it in settings.ini.
int RunTarget(const CliOptions& shared, const std::string& target) {
    const std::string settings = shared.SettingsPath();
    if (target.empty()) {
        const std::string kept = ResolveRecordTarget(shared.recordTarget, settings).target;
        // A URL written into settings.ini by hand may hold a password: it is never printed.
        if (IsServerTarget(kept)) {
            if (const std::string refusal = ServerUrlRefusal(kept); !refusal.empty()) {
                std::cerr << "the RecordTarget setting in " << settings
                          << " is refused: " << refusal << std::endl;
                return kExitFailed;
            }
        }
        std::cout << kept << std::endl;
        return kExitOk;
    }
    std::string error;
    if (!SaveRecordTarget(settings, target, error)) {
        std::cerr << error << std::endl;
        return kExitUsage;
    }
    return kExitOk;
}

int RunStation(const CliOptions& shared, const std::string& station) {
    const std::string settings = shared.SettingsPath();
    if (station.empty()) {
        std::cout << StationName(settings) << std::endl;
        return kExitOk;
    }
    if (HoldsControlCharacter(station)) {
        std::cerr << "record station: the name holds a control character; nothing written"
                  << std::endl;
        return kExitUsage;
    }
    if (!SaveRecordStation(settings, station)) {
        std::cerr << settings << ": cannot be written" << std::endl;
        return kExitFailed;
    }
    return kExitOk;
}

}  // namespace

void AddRecordCommand(CLI::App& app, Commands& commands, CliOptions& shared) {
    app.add_option("--record", shared.recordTarget,
                   "Keep the production record in FILE (SQLite), or on a PostgreSQL server "
                   "(postgresql://...; the password from ~/.pgpass, PGPASSWORD or a service "
                   "file); default: the RecordTarget setting, else records.db beside settings.ini")
        ->option_text("FILE|URL")
        ->check(CLI::Validator(
            [](std::string& text) -> std::string {
                return IsServerTarget(text) ? ServerUrlRefusal(text) : std::string();
            },
            ""));

    CLI::App* record =
        app.add_subcommand("record", "The production record: one row per module attempt");
    record->require_subcommand(1);

    auto list = std::make_shared<ListOptions>();
    CLI::App* listCommand = record->add_subcommand("list", "Attempts, oldest first");
    AddFilterOptions(listCommand, list->filter);
    auto* json = listCommand->add_flag("--json", list->json, "One JSON array of row objects");
    listCommand->add_flag("--csv", list->csv, "CSV with a header row")->excludes(json);
    commands.Add(listCommand, [list, &shared] { return RunList(shared, *list); });

    auto summary = std::make_shared<SummaryOptions>();
    CLI::App* summaryCommand = record->add_subcommand(
        "summary",
        "Counts of each outcome, first-pass yield (done without repair / attempts not stopped), "
        "median seconds per done module");
    AddFilterOptions(summaryCommand, summary->filter);
    summaryCommand->add_flag("--json", summary->json, "One JSON object");
    summaryCommand->add_option("--by", summary->by, "The same per group")
        ->check(CLI::IsMember({"day", "port", "station", "batch", "operator", "job"}));
    commands.Add(summaryCommand, [summary, &shared] { return RunSummary(shared, *summary); });

    auto report = std::make_shared<ReportOptions>();
    CLI::App* reportCommand = record->add_subcommand(
        "report",
        "One HTML page (charts and tables, printable on A4): attempts per period by outcome, "
        "first-pass yield, failures by cause, counts per socket, operator and batch, slowest "
        "modules");
    AddFilterOptions(reportCommand, report->filter);
    reportCommand->add_option("--by", report->by, "Periods of the charts (local time)")
        ->check(CLI::IsMember({"hour", "shift", "day", "station"}))
        ->capture_default_str();
    reportCommand->add_option("-o,--output", report->output, "The HTML file to write")->required();
    commands.Add(reportCommand, [report, &shared] { return RunReport(shared, *report); });

    CLI::App* viewsCommand = record->add_subcommand(
        "views", "Create (or renew) the views a dashboard reads on the PostgreSQL record");
    commands.Add(viewsCommand, [&shared] { return RunViews(shared); });

    auto target = std::make_shared<std::string>();
    CLI::App* targetCommand = record->add_subcommand(
        "target", "Print where the record is kept, or keep it at FILE|URL from now on");
    targetCommand->add_option("target", *target, "A file, or postgresql://... without a password");
    commands.Add(targetCommand, [target, &shared] { return RunTarget(shared, *target); });

    auto station = std::make_shared<std::string>();
    CLI::App* stationCommand = record->add_subcommand(
        "station", "Print this bench's station name, or set it (default: the host name)");
    stationCommand->add_option("name", *station);
    commands.Add(stationCommand, [station, &shared] { return RunStation(shared, *station); });
}

RecordTarget CommandRecordTarget(const CliOptions& shared) {
    return ResolveRecordTarget(shared.recordTarget, shared.SettingsPath());
}

std::unique_ptr<ProductionRecord> OpenCommandRecord(const CliOptions& shared, std::string& error) {
    auto opened = ProductionRecord::Open(CommandRecordTarget(shared));
    error = opened.error;
    return std::move(opened.record);
}

std::string CommandStationName(const CliOptions& shared) {
    return StationName(shared.SettingsPath());
}

}  // namespace pellrun::cli
