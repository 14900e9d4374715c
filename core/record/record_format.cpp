#include "core/record/record_format.h"

#include <cinttypes>
#include <cstdio>

#include "core/format/json_string.h"

namespace pellrun {

namespace {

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

// Each field of a row as JSON (strings quoted, null as null) in kRecordKeys order.
std::vector<std::string> JsonFields(const RecordRow& row) {
    auto text = [](const std::string& value) {
        return value.empty() ? std::string("null") : JsonString(value);
    };
    return {std::to_string(row.id),
            JsonString(row.started),
            row.ended ? JsonString(*row.ended) : "null",
            JsonString(row.station),
            JsonString(row.port),
            text(row.socket),
            text(row.operatorName),
            text(row.batch),
            JsonString(row.folder),
            text(row.imageSha256),
            std::to_string(row.recordings),
            std::to_string(row.bytes),
            std::to_string(row.baud),
            text(row.verify),
            JsonString(RecordOutcomeName(row.outcome)),
            std::to_string(row.repairs),
            row.firstDifference ? std::to_string(*row.firstDifference) : "null",
            text(row.file),
            text(row.error),
            row.seconds ? Number(*row.seconds) : "null",
            text(row.version),
            row.undelivered ? JsonString(*row.undelivered) : "null",
            row.lineErrorRate ? Rate(*row.lineErrorRate) : "null",
            text(row.job),
            text(row.jobSha256),
            row.deviceId ? std::to_string(*row.deviceId) : "null"};
}

std::string CsvField(const std::string& value) {
    if (value.find_first_of(",\"\r\n") == std::string::npos) return value;
    std::string out = "\"";
    for (const char c : value) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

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

std::string RecordRowJson(const RecordRow& row) {
    const std::vector<std::string> fields = JsonFields(row);
    std::string out = "{";
    for (std::size_t i = 0; i < fields.size(); ++i)
        out += (i > 0 ? "," : "") + JsonString(kRecordKeys[i]) + ":" + fields[i];
    return out + "}";
}

std::string RecordRowsJson(const std::vector<RecordRow>& rows) {
    std::string out = "[";
    for (std::size_t i = 0; i < rows.size(); ++i)
        out += (i > 0 ? ",\n" : "\n") + RecordRowJson(rows[i]);
    return out + (rows.empty() ? "]\n" : "\n]\n");
}

std::string RecordCsvHeader() {
    std::string out;
    for (const char* key : kRecordKeys)
        out += (out.empty() ? "" : ",") + std::string(key);
    return out + "\r\n";
}

std::string RecordCsvLine(const RecordRow& row) {
    const std::vector<std::string> values = {
        std::to_string(row.id),
        row.started,
        row.ended.value_or(""),
        row.station,
        row.port,
        row.socket,
        row.operatorName,
        row.batch,
        row.folder,
        row.imageSha256,
        std::to_string(row.recordings),
        std::to_string(row.bytes),
        std::to_string(row.baud),
        row.verify,
        RecordOutcomeName(row.outcome),
        std::to_string(row.repairs),
        row.firstDifference ? std::to_string(*row.firstDifference) : "",
        row.file,
        row.error,
        row.seconds ? Number(*row.seconds) : "",
        row.version,
        row.undelivered.value_or(""),
        row.lineErrorRate ? Rate(*row.lineErrorRate) : "",
        row.job,
        row.jobSha256,
        row.deviceId ? std::to_string(*row.deviceId) : ""};
    std::string out;
    for (std::size_t i = 0; i < values.size(); ++i)
        out += (i > 0 ? "," : "") + CsvField(values[i]);
    return out + "\r\n";
}

std::string RecordSummaryJson(const RecordSummary& summary) {
    std::string out = "{" + CountsJson(summary.total) + ",\"groups\":[";
    for (std::size_t i = 0; i < summary.groups.size(); ++i)
        out += std::string(i > 0 ? "," : "") + "{\"group\":" + JsonString(summary.groups[i].group) +
               "," + CountsJson(summary.groups[i]) + "}";
    return out + "]}\n";
}

std::string FlashAddressText(std::uint32_t address) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%06" PRIX32, address);
    return text;
}

}  // namespace pellrun
