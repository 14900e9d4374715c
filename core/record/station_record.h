// The production record attached to stations: a row begun when a module's pass starts and
// finished when it ends, whatever the end; every event also goes on to the front's observer, a
// module's end with the id it was saved under (ModuleEnd::recordId).
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "core/download/download_job.h"
#include "core/download/station_events.h"
#include "core/record/production_record.h"
#include "core/record/record_types.h"

namespace pellrun {

class StationRecord : public ForwardingObserver {
  public:
    // `attempt` holds what every row of the job shares; `ports` and `sockets` name each
    // station's port and label, by station index.
    StationRecord(ProductionRecord& record, StationObserver& front, AttemptStart attempt,
                  std::vector<std::string> ports, std::vector<std::string> sockets);

    void ModuleStarted(int station, int module) override;
    void ModuleEnded(int station, const ModuleEnd& end) override;

    // Where each attempt's module serial comes from: called as the module's pass starts, on the
    // station's thread, with the station's index; an empty serial leaves the row without one.
    void TakeSerialsFrom(std::function<std::string(int station)> next) {
        nextSerial_ = std::move(next);
    }

    // How long a module's end waits for its row's id from a server (kListedIdWait unless set).
    void WaitForListedIdsUpTo(std::chrono::milliseconds wait) { listedIdWait_ = wait; }

  private:
    ProductionRecord& record_;
    AttemptStart attempt_;
    std::vector<std::string> ports_;
    std::vector<std::string> sockets_;
    std::mutex mutex_;
    std::map<int, RecordId> attempts_;  // each station's module being recorded, by station index
    std::function<std::string(int)> nextSerial_;
    std::chrono::milliseconds listedIdWait_ = kListedIdWait;
};

// What every row of a download shares: the folder, its image's SHA-256, the recordings and bytes
// the plan writes, the rate and the verification; `benchName` (kept as the record's station),
// `operatorName`, `batch` and `version` as given.
AttemptStart AttemptStartOf(const DownloadJob& job, std::string benchName, std::string operatorName,
                            std::string batch, std::string version);

// The record's end of a module: its outcome, repairs, first difference and why it failed (a
// short description with the OS's reason, for people reading the record).
AttemptEnd AttemptEndOf(const ModuleEnd& end);

}  // namespace pellrun
