// The production record of the window's downloads: opened once from the settings (records.db
// beside settings.ini, or the RecordTarget key), a row for every module the window's stations
// begin. A record that cannot be written is said once and changes no module's outcome.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/download/download_job.h"
#include "core/download/station_events.h"

namespace pellrun {
class ProductionRecord;
}

namespace pellrun::win32 {

// The production job a download runs, as the record names it; empty without a job.
struct RecordedJob {
    std::string name;
    std::string sha256;  // of the job file
};

class CWindowRecord {
  public:
    // `tell` shows a text to the operator; any thread (it posts to the window).
    CWindowRecord(std::string settingsPath, std::function<void(const std::string&)> tell);
    ~CWindowRecord();

    // An observer that records each module of `job` on `ports` (by station index) and passes
    // every event on to `front`; null when the record cannot be opened. `takeSerial`, when
    // given, gives each module's serial as its pass starts (on the station's thread).
    std::unique_ptr<StationObserver> Attach(
        StationObserver& front, const DownloadJob& job, const std::vector<std::string>& ports,
        const RecordedJob& recordedJob = {},
        std::function<std::string(int station)> takeSerial = {});

    // The record, opened on first use (a failure said once); null when it cannot be opened.
    ProductionRecord* Record();

  private:
    void Warn(const std::string& why);

    std::string settingsPath_;
    std::function<void(const std::string&)> tell_;
    std::unique_ptr<ProductionRecord> record_;
    bool opened_ = false;
    std::atomic<bool> warned_{false};  // a station's thread may find the failure
};

}  // namespace pellrun::win32
