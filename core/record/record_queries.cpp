#include "core/record/record_queries.h"

#include <algorithm>
#include <charconv>
#include <map>

namespace pellrun {

const char* const kRecordSelectList =
    "id, started, ended, station, port, socket, operator, batch, folder, image_sha256, "
    "recordings, audio_bytes, baud, verify_asked, COALESCE(outcome, 'interrupted'), repairs, "
    "first_difference, file, error, seconds, version, line_error_rate, job, job_sha256, device_id, "
    "serial";

namespace {

// A WHERE clause under construction: text is empty or starts with " WHERE ", and parameters holds
// the values in the order of their numbers. Values go in as parameters, not into the SQL text. The
// connection is held by reference because it spells the placeholders.
struct Where {
    SqlConnection& db;
    std::string text;
    std::vector<SqlValue> parameters;

    // `condition` holds "@" where each use of the one new parameter goes.
    void Add(std::string condition, const std::string& value) {
        // The value is stored first, so that the new size is its parameter number, counted from 1.
        parameters.emplace_back(value);
        const std::string parameter = db.Parameter(static_cast<int>(parameters.size()));
        // Needs a placeholder without "@" in it, or the search would find the inserted text again
        // and not end.
        for (auto at = condition.find('@'); at != std::string::npos; at = condition.find('@'))
            condition.replace(at, 1, parameter);
        text += (text.empty() ? " WHERE " : " AND ") + condition;
    }
};

Where FilterOf(SqlConnection& db, const RecordFilter& filter) {
    Where where{db, {}, {}};
    if (!filter.since.empty()) where.Add("started >= @", filter.since);
    if (!filter.until.empty()) where.Add("started < @", filter.until);
    if (filter.outcome)
        where.Add("COALESCE(outcome, 'interrupted') = @", RecordOutcomeName(*filter.outcome));
    if (!filter.port.empty()) where.Add("port = @", filter.port);
    if (!filter.station.empty()) where.Add("station = @", filter.station);
    if (!filter.batch.empty()) where.Add("batch = @", filter.batch);
    if (!filter.operatorName.empty()) where.Add("operator = @", filter.operatorName);
    if (!filter.serial.empty()) where.Add("serial = @", filter.serial);
    if (!filter.job.empty()) where.Add("job = @", filter.job);
    return where;
}

std::string Text(const SqlValue& value) {
    return value ? *value : std::string();
}

long long Number(const SqlValue& value) {
    long long number = 0;
    if (value) std::from_chars(value->data(), value->data() + value->size(), number);
    return number;
}

// Into the string's own storage, which a streamed listing reuses row after row.
void Assign(std::string& text, const SqlValue& value) {
    if (value) {
        text.assign(*value);
    } else {
        text.clear();
    }
}

const char* GroupExpression(RecordGrouping grouping) {
    switch (grouping) {
        case RecordGrouping::Day:
            return "substr(started, 1, 10)";
        case RecordGrouping::Port:
            return "port";
        case RecordGrouping::Station:
            return "station";
        case RecordGrouping::Batch:
            return "COALESCE(batch, '')";
        case RecordGrouping::Operator:
            return "COALESCE(operator, '')";
        case RecordGrouping::Job:
            return "COALESCE(job, '')";
        case RecordGrouping::None:
            break;
    }
    return "''";
}

// Sorts the caller's vector in place. An even count averages the middle pair: 10, 12, 20, 40 gives
// 16, while 10, 12, 20 gives 12.
std::optional<double> Median(std::vector<double>& values) {
    if (values.empty()) return std::nullopt;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

}  // namespace

void DecodeRecordRow(const SqlRow& row, RecordRow& out) {
    out.id = Number(row[0]);
    Assign(out.started, row[1]);
    out.ended = row[2];
    Assign(out.station, row[3]);
    Assign(out.port, row[4]);
    Assign(out.socket, row[5]);
    Assign(out.operatorName, row[6]);
    Assign(out.batch, row[7]);
    Assign(out.folder, row[8]);
    Assign(out.imageSha256, row[9]);
    out.recordings = static_cast<int>(Number(row[10]));
    out.audioBytes = static_cast<std::uint64_t>(Number(row[11]));
    out.baud = static_cast<int>(Number(row[12]));
    Assign(out.verifyAsked, row[13]);
    out.outcome = ParseRecordOutcome(Text(row[14])).value_or(RecordOutcome::Interrupted);
    out.repairs = static_cast<int>(Number(row[15]));
    out.firstDifference.reset();
    if (row[16]) out.firstDifference = static_cast<std::uint32_t>(Number(row[16]));
    Assign(out.file, row[17]);
    Assign(out.error, row[18]);
    out.seconds.reset();
    if (row[19] && !row[19]->empty()) out.seconds = std::strtod(row[19]->c_str(), nullptr);
    Assign(out.version, row[20]);
    out.lineErrorRate.reset();
    if (row[21] && !row[21]->empty()) out.lineErrorRate = std::strtod(row[21]->c_str(), nullptr);
    Assign(out.job, row[22]);
    Assign(out.jobSha256, row[23]);
    out.deviceId.reset();
    if (row[24] && !row[24]->empty()) out.deviceId = static_cast<int>(Number(row[24]));
    Assign(out.serial, row[25]);
    out.undelivered.reset();
    if (row.size() > 26) out.undelivered = row[26];
}

RecordRow DecodeRecordRow(const SqlRow& row) {
    RecordRow out;
    DecodeRecordRow(row, out);
    return out;
}

bool QueryEach(SqlConnection& db, const RecordFilter& filter, const RecordRowSink& sink,
               std::string& error) {
    const Where where = FilterOf(db, filter);
    RecordRow decoded;
    return db.Stream(
        std::string("SELECT ") + kRecordSelectList + " FROM attempts" + where.text +
            " ORDER BY started, id",
        where.parameters,
        [&](const SqlRow& row) {
            DecodeRecordRow(row, decoded);
            return sink(decoded);
        },
        error);
}

bool QueryList(SqlConnection& db, const RecordFilter& filter, std::vector<RecordRow>& rows,
               std::string& error) {
    rows.clear();
    return QueryEach(
        db, filter,
        [&](const RecordRow& row) {
            rows.push_back(row);
            return true;
        },
        error);
}

bool QueryUndelivered(SqlConnection& db, const RecordFilter& filter, const RecordRowSink& sink,
                      std::string& error) {
    Where where = FilterOf(db, filter);
    where.text += where.text.empty() ? " WHERE " : " AND ";
    where.text += "id IN (SELECT attempt_id FROM outbox WHERE refused IS NOT NULL)";
    RecordRow decoded;
    return db.Stream(
        std::string("SELECT ") + kRecordSelectList +
            ", (SELECT refused FROM outbox WHERE attempt_id = attempts.id) FROM attempts" +
            where.text + " ORDER BY started, id",
        where.parameters,
        [&](const SqlRow& row) {
            DecodeRecordRow(row, decoded);
            return sink(decoded);
        },
        error);
}

// Pages by position instead of by offset: the cursor holds started and id of the last row
// returned, and the next call asks for rows beyond that pair. Rows added on the side already read
// therefore do not shift later pages. Keep the filter and the direction unchanged while reusing a
// cursor.
bool QueryPage(SqlConnection& db, const RecordFilter& filter, bool newestFirst, int limit,
               RecordCursor& cursor, std::vector<RecordRow>& rows, std::string& error) {
    Where where = FilterOf(db, filter);
    const char* before = newestFirst ? "<" : ">";
    // After one filter, started is parameter 2 and id parameter 3; newest first, the condition
    // reads started < 2 OR (started = 2 AND id < 3). The parentheses around the whole keep the OR
    // from bypassing the filters joined by AND.
    if (!cursor.atStart) {
        where.Add(std::string("(started ") + before + " @", cursor.started);
        where.parameters.emplace_back(std::to_string(cursor.id));
        // The second half of the condition: the same start, an id further on.
        where.text += std::string(" OR (started = ") +
                      db.Parameter(static_cast<int>(where.parameters.size()) - 1) + " AND id " +
                      before + " " + db.Parameter(static_cast<int>(where.parameters.size())) + "))";
    }
    // Both sort keys turn together and must agree with the comparison above, or pages would skip
    // or repeat rows.
    const char* direction = newestFirst ? " DESC" : "";
    std::vector<SqlRow> found;
    // A negative limit is raised to 0 and gives an empty page.
    if (!db.Execute(std::string("SELECT ") + kRecordSelectList + " FROM attempts" + where.text +
                        " ORDER BY started" + direction + ", id" + direction + " LIMIT " +
                        std::to_string(std::max(limit, 0)),
                    where.parameters, &found, error))
        return false;
    rows.clear();
    for (const SqlRow& row : found)
        rows.push_back(DecodeRecordRow(row));
    // An empty page leaves the cursor in place, so a later call asks from the same position again.
    if (!rows.empty()) {
        cursor.started = rows.back().started;
        cursor.id = rows.back().id;
        cursor.atStart = false;
    }
    return true;
}

bool QuerySummary(SqlConnection& db, const RecordFilter& filter, RecordGrouping grouping,
                  RecordSummary& summary, std::string& error) {
    const Where where = FilterOf(db, filter);
    const std::string group = GroupExpression(grouping);
    // PostgreSQL refuses a constant in GROUP BY: the whole is grouped by outcome alone.
    const std::string groupBy = grouping == RecordGrouping::None ? "" : group + ", ";
    std::vector<SqlRow> counts;
    if (!db.Execute("SELECT " + group +
                        ", COALESCE(outcome, 'interrupted'), count(*), "
                        "sum(CASE WHEN outcome = 'done' AND COALESCE(repairs, 0) = 0 THEN 1 "
                        "ELSE 0 END) FROM attempts" +
                        where.text + " GROUP BY " + groupBy + "COALESCE(outcome, 'interrupted')",
                    where.parameters, &counts, error))
        return false;
    std::vector<SqlRow> seconds;
    if (!db.Execute("SELECT " + group + ", seconds FROM attempts" + where.text +
                        (where.text.empty() ? " WHERE " : " AND ") +
                        "outcome = 'done' AND seconds IS NOT NULL",
                    where.parameters, &seconds, error))
        return false;

    std::map<std::string, RecordCounts> groups;
    summary = RecordSummary{};
    for (const SqlRow& row : counts) {
        const auto outcome = ParseRecordOutcome(Text(row[1])).value_or(RecordOutcome::Interrupted);
        const long long count = Number(row[2]);
        const long long firstPass = Number(row[3]);
        for (RecordCounts* counted : {&groups[Text(row[0])], &summary.total}) {
            counted->attempts += count;
            counted->byOutcome[static_cast<int>(outcome)] += count;
            counted->doneWithoutRepair += firstPass;
        }
    }
    std::map<std::string, std::vector<double>> groupSeconds;
    std::vector<double> allSeconds;
    for (const SqlRow& row : seconds) {
        const double value = std::strtod(Text(row[1]).c_str(), nullptr);
        groupSeconds[Text(row[0])].push_back(value);
        allSeconds.push_back(value);
    }
    summary.total.medianDoneSeconds = Median(allSeconds);
    if (grouping == RecordGrouping::None) return true;
    for (auto& [name, counted] : groups) {
        counted.group = name;
        counted.medianDoneSeconds = Median(groupSeconds[name]);
        summary.groups.push_back(counted);
    }
    return true;
}

}  // namespace pellrun
