#include "core/record/record_format.h"

#include <cinttypes>
#include <cstdio>
#include <string_view>

#include "core/format/json_string.h"

namespace pellrun {

namespace {

// Rounds to three decimals: 12.34567 becomes 12.346.
std::string Number(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.3f", value);
    return text;
}

std::string Rate(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", value);
    return text;
}

// One row's fields, each handed to `field` in kRecordKeys order as what it holds: text (null
// when `present` is false) or an already formatted number.
struct RowFields {
    template <typename Text, typename Figure, typename Missing>
    static void Each(const RecordRow& row, Text text, Figure figure, Missing missing) {
        figure(std::to_string(row.id));
        text(row.started);
        row.ended ? text(*row.ended) : missing();
        text(row.station);
        text(row.port);
        text(row.socket);
        text(row.operatorName);
        text(row.batch);
        text(row.folder);
        text(row.imageSha256);
        figure(std::to_string(row.recordings));
        figure(std::to_string(row.audioBytes));
        figure(std::to_string(row.baud));
        text(row.verifyAsked);
        text(RecordOutcomeName(row.outcome));
        figure(std::to_string(row.repairs));
        row.firstDifference ? figure(std::to_string(*row.firstDifference)) : missing();
        text(row.file);
        text(row.error);
        row.seconds ? figure(Number(*row.seconds)) : missing();
        text(row.version);
        row.undelivered ? text(*row.undelivered) : missing();
        row.lineErrorRate ? figure(Rate(*row.lineErrorRate)) : missing();
        text(row.job);
        text(row.jobSha256);
        row.deviceId ? figure(std::to_string(*row.deviceId)) : missing();
        text(row.serial);
    }
};

// Keys whose empty text is shown as the text "" rather than null.
constexpr bool kEmptyAsText[] = {false, true,  true,  true,  true,  false, false, false, true,
                                 false, false, false, false, false, true,  false, false, false,
                                 false, false, false, true,  false, false, false, false, false};

// Returns the members without braces, so that RecordSummaryJson can put "group" in front of them
// in the same object.
std::string CountsJson(const RecordCounts& counts) {
    std::string out = "\"attempts\":" + std::to_string(counts.attempts);
    for (const RecordOutcome outcome : kRecordOutcomes)
        out += std::string(",\"") + RecordOutcomeName(outcome) +
               "\":" + std::to_string(counts.Count(outcome));
    const auto yield = counts.FirstPassYield();
    out += ",\"first_pass_yield\":" + (yield ? Number(*yield) : "null");
    out += ",\"median_seconds\":" +
           (counts.medianDoneSeconds ? Number(*counts.medianDoneSeconds) : "null");
    return out;
}

}  // namespace

void AppendRecordRowJson(const RecordRow& row, std::string& out) {
    std::size_t key = 0;
    auto name = [&]() {
        out += key == 0 ? "{\"" : ",\"";
        out += kRecordKeys[key];
        out += "\":";
    };
    RowFields::Each(
        row,
        [&](std::string_view text) {
            name();
            if (text.empty() && !kEmptyAsText[key]) {
                out += "null";
            } else {
                out += JsonString(text);
            }
            ++key;
        },
        [&](const std::string& figure) {
            name();
            out += figure;
            ++key;
        },
        [&]() {
            name();
            out += "null";
            ++key;
        });
    out += '}';
}

std::string RecordRowJson(const RecordRow& row) {
    std::string out;
    AppendRecordRowJson(row, out);
    return out;
}

std::string RecordRowsJson(const std::vector<RecordRow>& rows) {
    std::string out = "[";
    for (std::size_t i = 0; i < rows.size(); ++i)
        out += (i > 0 ? ",\n" : "\n") + RecordRowJson(rows[i]);
    // No rows give "[]" on one line; otherwise the closing bracket gets its own line.
    return out + (rows.empty() ? "]\n" : "\n]\n");
}

// A text cell that begins with =, +, - or @ would open in a spreadsheet as a formula: a leading '
// makes it open as the text it is.
void AppendCsvField(std::string& out, std::string_view value) {
    const bool formula =
        !value.empty() && std::string_view("=+-@").find(value.front()) != std::string_view::npos;
    const std::string_view guard = formula ? "'" : "";
    if (value.find_first_of(",\"\r\n") == std::string_view::npos) {
        out.append(guard);
        out.append(value);
        return;
    }
    out += '"';
    out.append(guard);
    for (const char c : value) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

std::string RecordCsvHeader() {
    std::string out;
    for (const char* key : kRecordKeys)
        out += (out.empty() ? "" : ",") + std::string(key);
    return out + "\r\n";
}

void AppendRecordCsvLine(const RecordRow& row, std::string& out) {
    bool first = true;
    auto separate = [&]() {
        if (!first) out += ',';
        first = false;
    };
    RowFields::Each(
        row,
        [&](std::string_view text) {
            separate();
            AppendCsvField(out, text);
        },
        [&](const std::string& figure) {
            separate();
            out += figure;
        },
        [&]() { separate(); });
    out += "\r\n";
}

std::string RecordCsvLine(const RecordRow& row) {
    std::string out;
    AppendRecordCsvLine(row, out);
    return out;
}

std::string RecordSummaryJson(const RecordSummary& summary) {
    std::string out = "{" + CountsJson(summary.total) + ",\"groups\":[";
    for (std::size_t i = 0; i < summary.groups.size(); ++i)
        out += std::string(i > 0 ? "," : "") + "{\"group\":" + JsonString(summary.groups[i].group) +
               "," + CountsJson(summary.groups[i]) + "}";
    return out + "]}\n";
}

// Pads to at least six hex digits: 5375 gives 0x0014FF. A larger address widens to at most eight
// digits, which still fits the buffer with its prefix and terminator.
std::string FlashAddressText(std::uint32_t address) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%06" PRIX32, address);
    return text;
}

}  // namespace pellrun
