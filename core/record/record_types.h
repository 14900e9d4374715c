// The production record's rows: one per module attempt, begun when a module's pass starts and
// finished when it ends. Plain values, shared by the stores, the queries and both fronts.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pellrun {

// How an attempt ended. An attempt that was begun and never finished (the process was killed,
// the power went) has no outcome in the store and reads as Interrupted; so does a pass that is
// still running, until it ends. Nothing has to mend the file after a crash for this to hold, and
// it holds the same on a server shared by benches whose processes no one can look at.
enum class RecordOutcome { Done, Failed, Stopped, Unverified, Interrupted };

// "done", "failed", "stopped", "unverified", "interrupted": the stored and printed names.
const char* RecordOutcomeName(RecordOutcome outcome);
std::optional<RecordOutcome> ParseRecordOutcome(const std::string& name);
inline constexpr RecordOutcome kRecordOutcomes[] = {
    RecordOutcome::Done, RecordOutcome::Failed, RecordOutcome::Stopped, RecordOutcome::Unverified,
    RecordOutcome::Interrupted};

using RecordClock = std::chrono::system_clock;

// What is known when a module's pass starts.
struct AttemptStart {
    RecordClock::time_point started{};  // the epoch: the store takes the time of Begin
    std::string station;                // see DefaultStationName()
    std::string port;                   // as the operator gave it
    std::string socket;                 // the port's label on the bench; may be empty
    std::string operatorName;           // may be empty
    std::string batch;                  // may be empty
    std::string folder;                 // the recording folder (UTF-8)
    std::string imageSha256;            // see ImageSha256(); empty when unknown
    int recordings = 0;                 // recordings written to the module
    std::uint64_t audioBytes = 0;       // audio bytes the pass is to write
    int baud = 0;
    std::string verifyAsked;  // "full", "quick" or "off": the verification asked for
    std::string version;      // of Pellrun
    std::string job;          // the production job's name; empty without a job
    std::string jobSha256;    // the SHA-256 of the job file
    std::string serial;       // the module's own serial (a scanned sticker); may be empty
};

// What is known when it ends.
struct AttemptEnd {
    RecordClock::time_point ended{};  // the epoch: the store takes the time of Finish
    RecordOutcome outcome = RecordOutcome::Done;
    int repairs = 0;                               // rounds of rewriting a difference
    std::optional<std::uint32_t> firstDifference;  // the first differing flash address
    std::string file;                              // the recording that address belongs to
    std::string error;                             // why it failed, with the OS's reason
    std::optional<double> lineErrorRate;           // see ModuleEnd::lineErrorRate
    std::optional<int> deviceId;                   // the ID a job's module was written with
};

// One row as read back. Times are ISO 8601 UTC texts ("2026-12-16T11:48:01.123Z").
struct RecordRow {
    std::int64_t id = 0;
    std::string started;
    std::optional<std::string> ended;
    std::string station, port, socket, operatorName, batch, folder, imageSha256;
    int recordings = 0;
    std::uint64_t audioBytes = 0;
    int baud = 0;
    std::string verifyAsked;
    RecordOutcome outcome = RecordOutcome::Interrupted;
    int repairs = 0;
    std::optional<std::uint32_t> firstDifference;
    std::string file, error;
    std::optional<double> seconds;
    std::string version;
    // With a server: why the server refused this row, which is kept on the bench instead;
    // none for a row the server holds (or without a server).
    std::optional<std::string> undelivered;
    std::optional<double> lineErrorRate;  // none: not read back, or a row of an older Pellrun
    std::string job, jobSha256;
    std::optional<int> deviceId;
    std::string serial;
};

// The keys of a row in JSON and CSV, in their order.
inline constexpr const char* kRecordKeys[] = {"id",
                                              "started",
                                              "ended",
                                              "station",
                                              "port",
                                              "socket",
                                              "operator",
                                              "batch",
                                              "folder",
                                              "image_sha256",
                                              "recordings",
                                              "audio_bytes",
                                              "baud",
                                              "verify_asked",
                                              "outcome",
                                              "repairs",
                                              "first_difference",
                                              "file",
                                              "error",
                                              "seconds",
                                              "version",
                                              "undelivered",
                                              "line_error_rate",
                                              "job",
                                              "job_sha256",
                                              "device_id",
                                              "serial"};

// Which rows a list or a summary covers; an empty member does not filter.
struct RecordFilter {
    std::string since;  // ISO 8601 UTC: rows started at or after it
    std::string until;  // ISO 8601 UTC: rows started before it
    std::optional<RecordOutcome> outcome;
    std::string port, station, batch, operatorName, job, serial;
};

enum class RecordGrouping { None, Day, Port, Station, Batch, Operator, Job };
std::optional<RecordGrouping> ParseRecordGrouping(const std::string& name);

struct RecordCounts {
    std::string group;  // the day (YYYY-MM-DD, UTC), port, ...; empty for the whole
    std::int64_t attempts = 0;
    std::int64_t byOutcome[5] = {};  // indexed by RecordOutcome
    std::int64_t doneWithoutRepair = 0;
    std::optional<double> medianDoneSeconds;

    std::int64_t Count(RecordOutcome outcome) const { return byOutcome[static_cast<int>(outcome)]; }
    // First-pass yield: attempts done without any repair over the attempts that were not
    // stopped (an operator's stop says nothing about the module; interrupted ones count);
    // nothing without such attempts.
    std::optional<double> FirstPassYield() const;
};

struct RecordSummary {
    RecordCounts total;
    std::vector<RecordCounts> groups;  // in the group's order; empty without a grouping
};

}  // namespace pellrun
