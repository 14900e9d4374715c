#include "core/record/station_record.h"

#include "core/link/serial_port.h"
#include "core/record/image_digest.h"

namespace pellrun {

namespace {

RecordOutcome RecordOutcomeOf(ModuleOutcome outcome) {
    switch (outcome) {
        case ModuleOutcome::Done:
            return RecordOutcome::Done;
        case ModuleOutcome::Failed:
            return RecordOutcome::Failed;
        case ModuleOutcome::Stopped:
            return RecordOutcome::Stopped;
        // Leaves the switch for the return below, so a value outside the enumerators is recorded
        // as Unverified too.
        case ModuleOutcome::Unverified:
            break;
    }
    return RecordOutcome::Unverified;
}

}  // namespace

AttemptStart AttemptStartOf(const DownloadJob& job, std::string benchName, std::string operatorName,
                            std::string batch, std::string version) {
    // The content every module of the run gets, so that each row names the bytes it holds.
    const RunContent content = job.content ? job.content : ReadRunContent(job.files);
    const LayoutPlan& plan = *content;
    std::string error;
    AttemptStart attempt;
    attempt.station = std::move(benchName);
    attempt.operatorName = std::move(operatorName);
    attempt.batch = std::move(batch);
    const std::u8string folder = job.folder.u8string();
    attempt.folder.assign(folder.begin(), folder.end());
    attempt.imageSha256 = ImageSha256(plan, error);  // empty when a file cannot be read
    for (const PlannedRow& row : plan.rows) {
        if (!row.accepted()) continue;
        ++attempt.recordings;
        attempt.audioBytes += row.end - row.start;
    }
    attempt.baud = job.baud;
    attempt.verifyAsked = VerifyModeName(job.verify);
    attempt.version = std::move(version);
    return attempt;
}

AttemptEnd AttemptEndOf(const ModuleEnd& end) {
    AttemptEnd attempt;
    attempt.outcome = RecordOutcomeOf(end.outcome);
    attempt.repairs = end.repairs;
    attempt.firstDifference = end.firstDifference;
    attempt.file = ModuleEndFile(end);
    attempt.error = ModuleEndError(end);
    attempt.lineErrorRate = end.lineErrorRate;
    attempt.deviceId = end.deviceId;
    return attempt;
}

StationRecord::StationRecord(ProductionRecord& record, StationObserver& front, AttemptStart attempt,
                             std::vector<std::string> ports, std::vector<std::string> sockets)
    : ForwardingObserver(front),
      record_(record),
      attempt_(std::move(attempt)),
      ports_(std::move(ports)),
      sockets_(std::move(sockets)) {}

void StationRecord::ModuleStarted(int station, int module) {
    AttemptStart start = attempt_;
    const auto index = static_cast<std::size_t>(station);
    if (index < ports_.size()) start.port = PortName(ports_[index]);  // as the operator knows it
    if (index < sockets_.size()) start.socket = sockets_[index];
    if (nextSerial_) start.serial = nextSerial_(station);
    const RecordId id = record_.Begin(start);
    {
        std::lock_guard lock(mutex_);
        attempts_[station] = id;
    }
    ForwardingObserver::ModuleStarted(station, module);
}

void StationRecord::ModuleEnded(int station, const ModuleEnd& end) {
    RecordId id = 0;
    {
        std::lock_guard lock(mutex_);
        id = attempts_[station];
    }
    ModuleEnd saved = end;
    // The id the record's listings show: with a server, the one it gave the row.
    if (record_.Finish(id, AttemptEndOf(end))) saved.recordId = record_.ListedId(id, listedIdWait_);
    ForwardingObserver::ModuleEnded(station, saved);
}

}  // namespace pellrun
