#include "cli/json_events.h"

#include <cstdio>

#include "core/format/iso_time.h"
#include "core/format/json_string.h"

namespace pellrun::cli {

namespace {

// Where events go until a human front is set: nowhere, with the default answers.
StationObserver& Unheard() {
    // A function-local static exists from the first call on, so the base class can be given a
    // reference to it before the front's own members are built.
    static StationObserver unheard;
    return unheard;
}

// Returns finished JSON, so an empty text becomes a bare null and not "".
std::string TextOrNull(const std::string& text) {
    return text.empty() ? "null" : JsonString(text);
}

// The value goes in as it is: strings must pass through JsonString first, while "true", "null" or
// an array go in bare. The leading comma means a member must already stand before it.
std::string Key(const char* key, const std::string& value) {
    return std::string(",\"") + key + "\":" + value;
}

std::string Key(const char* key, std::int64_t value) {
    return Key(key, std::to_string(value));
}

// Three decimals, so 12.3456 becomes 12.346.
std::string Seconds(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", seconds);
    return text;
}

const char* ExchangeName(ExchangeEvent event) {
    return event == ExchangeEvent::NewModule ? "new_module" : "holds_folder";
}

}  // namespace

const char* PhaseName(StationPhase phase) {
    switch (phase) {
        case StationPhase::Connecting:
            return "connecting";
        case StationPhase::WaitingForModule:
            return "no_module";
        case StationPhase::Writing:
            return "writing";
        case StationPhase::Verifying:
            return "verifying";
        case StationPhase::Repairing:
            return "repairing";
        case StationPhase::Rechecking:
            return "rechecking";
        case StationPhase::AwaitingNextModule:
            break;
    }
    return "awaiting_module";
}

// states_ is sized from the member ports_, because the parameter has been moved from. This relies
// on ports_ being declared before states_ in the class.
JsonEventsFront::JsonEventsFront(std::vector<EventPort> ports, std::vector<ListedFile> files,
                                 std::ostream& out)
    : ForwardingObserver(Unheard()),
      ports_(std::move(ports)),
      files_(std::move(files)),
      out_(out),
      states_(ports_.size()) {}

// Leaves the object open for more Key calls. A station outside ports_ throws from at().
std::string JsonEventsFront::Begin(const char* event, int station) const {
    const EventPort& port = ports_.at(static_cast<std::size_t>(station));
    return "{\"event\":" + JsonString(event) +
           Key("time", JsonString(IsoUtc(std::chrono::system_clock::now()))) +
           Key("port", JsonString(port.port)) + Key("socket", TextOrNull(port.socket));
}

// Flushed line by line, so a program reading the stream gets each event at once and not when a
// buffer fills.
void JsonEventsFront::Write(const std::string& object) {
    out_ << object << "}\n" << std::flush;
}

// A station repeats a phase while it waits (each handshake that finds no module): only changes
// are events.
void JsonEventsFront::PhaseChanged(int station, StationPhase phase) {
    {
        std::lock_guard lock(mutex_);
        PortState& state = states_.at(station);
        if (phase == StationPhase::Verifying || phase == StationPhase::Rechecking)
            state.verifyPercent = -1;
        if (state.phase != PhaseName(phase)) {
            state.phase = PhaseName(phase);
            Write(Begin("phase", station) + Key("phase", JsonString(state.phase)));
        }
    }
    ForwardingObserver::PhaseChanged(station, phase);
}

void JsonEventsFront::ModuleStarted(int station, int module) {
    {
        std::lock_guard lock(mutex_);
        PortState& state = states_.at(station);
        state.module = module;
        // Without this reset, a module whose first report is row 0 at 100% would be silent after
        // one that ended with the same pair.
        state.row = -1;
        state.percent = -1;
        Write(Begin("module_start", station) + Key("module", module));
    }
    ForwardingObserver::ModuleStarted(station, module);
}

void JsonEventsFront::ModuleEstimated(int station, const ModuleEstimate& estimate) {
    {
        std::lock_guard lock(mutex_);
        Write(Begin("estimate", station) + Key("module", estimate.module) +
              Key("estimate_seconds", Seconds(estimate.seconds)) +
              Key("erase_ms", estimate.erase.ms) +
              Key("erase_ms_from", JsonString(EraseTimeFromName(estimate.erase.from))));
    }
    ForwardingObserver::ModuleEstimated(station, estimate);
}

// One line each time a row's whole percent changes: at most 101 a row, the row's end included.
void JsonEventsFront::RowProgress(int station, int row, std::uint64_t done, std::uint64_t total) {
    {
        // The comparison also covers a total of 0, which would otherwise be a division by zero.
        // Rounding is downward: 999 of 1000 gives 99, so 100 means the row is complete.
        const int percent = done >= total ? 100 : static_cast<int>(done * 100 / total);
        std::lock_guard lock(mutex_);
        PortState& state = states_.at(station);
        if (row != state.row || percent != state.percent) {
            state.row = row;
            state.percent = percent;
            // Rows count from 0 inside and from 1 in the event: row 0 is written as 1, with the
            // name from files_[0].
            Write(Begin("progress", station) + Key("module", state.module) + Key("row", row + 1) +
                  Key("name", JsonString(files_.at(row).name)) +
                  Key("done", static_cast<std::int64_t>(done)) +
                  Key("total", static_cast<std::int64_t>(total)));
        }
    }
    ForwardingObserver::RowProgress(station, row, done, total);
}

// Each read-back (the first while verifying, and one while rechecking after each repair round)
// runs from 0 to its total.
void JsonEventsFront::VerifyProgress(int station, std::uint64_t done, std::uint64_t total) {
    {
        const int percent = done >= total ? 100 : static_cast<int>(done * 100 / total);
        std::lock_guard lock(mutex_);
        PortState& state = states_.at(station);
        if (percent != state.verifyPercent) {
            state.verifyPercent = percent;
            Write(Begin("verify_progress", station) + Key("module", state.module) +
                  Key("done", static_cast<std::int64_t>(done)) +
                  Key("total", static_cast<std::int64_t>(total)));
        }
    }
    ForwardingObserver::VerifyProgress(station, done, total);
}

namespace {

// A rate as a JSON number, to the precision it was measured with.
std::string RateText(double rate) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", rate);
    return text;
}

}  // namespace

void JsonEventsFront::ModuleEnded(int station, const ModuleEnd& end) {
    {
        const char* failure = FailureKindName(end.failure);
        std::lock_guard lock(mutex_);
        Write(Begin("module_end", station) + Key("module", end.module) +
              Key("outcome", JsonString(ModuleOutcomeName(end.outcome))) +
              Key("failure", failure ? JsonString(failure) : "null") +
              Key("verify", JsonString(VerifyModeName(end.verified))) +
              Key("repairs", end.repairs) +
              Key("first_difference",
                  end.firstDifference ? std::to_string(*end.firstDifference) : "null") +
              Key("file", TextOrNull(ModuleEndFile(end))) +
              Key("error", TextOrNull(ModuleEndError(end))) + Key("seconds", Seconds(end.seconds)) +
              Key("bytes", static_cast<std::int64_t>(end.bytesWritten)) +
              Key("record", end.recordId ? std::to_string(*end.recordId) : "null") +
              Key("line_error_rate", end.lineErrorRate ? RateText(*end.lineErrorRate) : "null") +
              Key("device_id", end.deviceId ? std::to_string(*end.deviceId) : "null") +
              Key("erase_ms", end.eraseMs ? std::to_string(*end.eraseMs) : "null"));
    }
    ForwardingObserver::ModuleEnded(station, end);
}

void JsonEventsFront::Exchange(int station, ExchangeEvent event) {
    {
        std::lock_guard lock(mutex_);
        Write(Begin("exchange", station) + Key("found", JsonString(ExchangeName(event))));
    }
    ForwardingObserver::Exchange(station, event);
}

void JsonEventsFront::PortFailed(int station, const LinkResult& failure) {
    {
        std::lock_guard lock(mutex_);
        Write(Begin("port_error", station) + Key("error", JsonString(Describe(failure))));
    }
    ForwardingObserver::PortFailed(station, failure);
}

void JsonEventsFront::DeviceIdRefused(int station, const std::string& text) {
    {
        std::lock_guard lock(mutex_);
        Write(Begin("device_id_refused", station) + Key("error", JsonString(text)));
    }
    ForwardingObserver::DeviceIdRefused(station, text);
}

void JsonEventsFront::HandshakeRefused(int station) {
    {
        std::lock_guard lock(mutex_);
        // Begin's members are the whole event here.
        Write(Begin("handshake_refused", station));
    }
    ForwardingObserver::HandshakeRefused(station);
}

void JsonEventsFront::FolderChanged(int station) {
    {
        std::lock_guard lock(mutex_);
        Write(Begin("folder_changed", station));
    }
    ForwardingObserver::FolderChanged(station);
}

void JsonEventsFront::Summary(const std::vector<StationTally>& tallies, int exitCode) {
    StationTally total;
    std::string ports;
    for (std::size_t i = 0; i < ports_.size(); ++i) {
        const StationTally tally = i < tallies.size() ? tallies[i] : StationTally{};
        total.done += tally.done;
        total.failed += tally.failed;
        total.stopped += tally.stopped;
        total.unverified += tally.unverified;
        ports += std::string(i > 0 ? "," : "") + "{\"port\":" + JsonString(ports_[i].port) +
                 Key("socket", TextOrNull(ports_[i].socket)) + Key("done", tally.done) +
                 Key("failed", tally.failed) + Key("stopped", tally.stopped) +
                 Key("unverified", tally.unverified) +
                 Key("no_module", tally.noModule ? "true" : "false") +
                 Key("port_failed", tally.portFailed ? "true" : "false") +
                 Key("folder_changed", tally.folderChanged ? "true" : "false") + "}";
    }
    std::lock_guard lock(mutex_);
    Write("{\"event\":\"summary\"" +
          Key("time", JsonString(IsoUtc(std::chrono::system_clock::now()))) +
          Key("done", total.done) + Key("failed", total.failed) + Key("stopped", total.stopped) +
          Key("unverified", total.unverified) + Key("ports", "[" + ports + "]") +
          Key("exit_code", exitCode));
}

}  // namespace pellrun::cli
