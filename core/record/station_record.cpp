#include "core/record/station_record.h"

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
        case ModuleOutcome::Unverified:
            break;
    }
    return RecordOutcome::Unverified;
}

}  // namespace

AttemptStart AttemptStartOf(const DownloadJob& job, std::string station, std::string operatorName,
                            std::string batch, std::string version) {
    const LayoutPlan plan = PlanLayout(job.files);
    std::string error;
    AttemptStart attempt;
    attempt.station = std::move(station);
    attempt.operatorName = std::move(operatorName);
    attempt.batch = std::move(batch);
    const std::u8string folder = job.folder.u8string();
    attempt.folder.assign(folder.begin(), folder.end());
    attempt.imageSha256 = ImageSha256(plan, error);  // empty when a file cannot be read
    for (const PlannedRow& row : plan.rows) {
        if (!row.accepted()) continue;
        ++attempt.recordings;
        attempt.bytes += row.end - row.start;
    }
    attempt.baud = job.baud;
    attempt.verify = VerifyModeName(job.verify);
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
    return attempt;
}

StationRecord::StationRecord(ProductionRecord& record, StationObserver& front, AttemptStart attempt,
                             std::vector<std::string> ports, std::vector<std::string> sockets)
    : record_(record),
      front_(front),
      attempt_(std::move(attempt)),
      ports_(std::move(ports)),
      sockets_(std::move(sockets)) {}

void StationRecord::ModuleStarted(int station, int module) {
    AttemptStart start = attempt_;
    const auto index = static_cast<std::size_t>(station);
    if (index < ports_.size()) start.port = ports_[index];
    if (index < sockets_.size()) start.socket = sockets_[index];
    const RecordId id = record_.Begin(start);
    {
        std::lock_guard lock(mutex_);
        rows_[station] = id;
    }
    front_.ModuleStarted(station, module);
}

void StationRecord::ModuleEnded(int station, const ModuleEnd& end) {
    RecordId id = 0;
    {
        std::lock_guard lock(mutex_);
        id = rows_[station];
    }
    ModuleEnd saved = end;
    if (record_.Finish(id, AttemptEndOf(end))) saved.recordRow = id;
    front_.ModuleEnded(station, saved);
}

RecordId StationRecord::LastRow(int station) {
    std::lock_guard lock(mutex_);
    return rows_.count(station) ? rows_[station] : 0;
}

void StationRecord::PhaseChanged(int station, StationPhase phase) {
    front_.PhaseChanged(station, phase);
}
void StationRecord::RowStarted(int station, int row) {
    front_.RowStarted(station, row);
}
void StationRecord::RowProgress(int station, int row, std::uint64_t done, std::uint64_t total) {
    front_.RowProgress(station, row, done, total);
}
void StationRecord::VerifyProgress(int station, std::uint64_t done, std::uint64_t total) {
    front_.VerifyProgress(station, done, total);
}
void StationRecord::RowEnded(int station, int row) {
    front_.RowEnded(station, row);
}
void StationRecord::Exchange(int station, ExchangeEvent event) {
    front_.Exchange(station, event);
}
void StationRecord::PortFailed(int station, const LinkResult& failure) {
    front_.PortFailed(station, failure);
}
void StationRecord::HandshakeRefused(int station) {
    front_.HandshakeRefused(station);
}
bool StationRecord::ContinueWithNextModule(int station, int modulesDone) {
    return front_.ContinueWithNextModule(station, modulesDone);
}
bool StationRecord::PlayPreview(int station, const std::filesystem::path& path) {
    return front_.PlayPreview(station, path);
}
void StationRecord::ClosePreview(int station) {
    front_.ClosePreview(station);
}
void StationRecord::Finished(int station) {
    front_.Finished(station);
}

}  // namespace pellrun
