// The production record of the window's downloads: opened once from the settings (records.db in
// the settings folder, or the RecordTarget key), a row for every module the window's stations
// begin. A record that cannot be written is said once and changes no module's outcome.
#pragma once

#include <QString>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/download/download_job.h"
#include "core/download/station_events.h"

class QWidget;

namespace pellrun {
class ProductionRecord;
}

namespace pellrun::gui {

// The production job a download runs, as the record names it; empty without a job.
struct RecordedJob {
    std::string name;
    std::string sha256;  // of the job file
};

class WindowRecord {
  public:
    WindowRecord(QWidget* owner, QString settingsPath);
    ~WindowRecord();

    // An observer that records each module of `job` on `ports` (by station index) and passes
    // every event on to `front`; null when the record cannot be opened. `takeSerial`, when
    // given, gives each module's serial as its pass starts (on the station's thread).
    std::unique_ptr<StationObserver> Attach(
        StationObserver& front, const DownloadJob& job, const std::vector<std::string>& ports,
        const RecordedJob& recordedJob = {},
        std::function<std::string(int station)> takeSerial = {});

    // The record, opened on first use (a failure said once); null when it cannot be opened.
    ProductionRecord* Record();

    // Runs `query` on the record on a thread of its own, in the order asked, so that a server
    // slow to answer never holds up the window; nothing when the record cannot be opened. A
    // query still queued when the window record goes is dropped; one running is waited for.
    void Ask(std::function<void(ProductionRecord& record)> query);

  private:
    void Warn(const std::string& why);
    void AnswerQueries();

    QWidget* owner_;
    QString settingsPath_;
    std::unique_ptr<ProductionRecord> record_;
    bool opened_ = false;
    std::atomic<bool> warned_{false};  // a stations' thread may find the failure
    std::mutex queriesMutex_;
    std::condition_variable queriesAsked_;
    std::deque<std::function<void(ProductionRecord&)>> queries_;
    bool closing_ = false;
    std::thread answerer_;
};

}  // namespace pellrun::gui
