// A station: one port, the download passes over the modules attached to it one after another,
// how the next module is awaited, and the configuration frame it restores into each. The window's
// download, its 多路下载, and the command line's downloads all run through stations; a front
// watches one through a StationObserver.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "core/download/device_id_source.h"
#include "core/download/download_job.h"
#include "core/download/station_events.h"
#include "core/link/serial_port.h"

namespace pellrun {

enum class ExchangePolicy {
    // After each module the operator says whether to go on; the next pass then waits for a
    // module that differs from the last by its content (StationOptions::heldModule says what
    // becomes of one that holds the folder). With no-handshake nothing can be read: the next
    // module that answers is written.
    AskOperator,
    // The first module is written as it is; each next one is awaited as HandsFree awaits it.
    AwaitExchange,
    // Every module is awaited: probed until one answers that does not hold this folder already.
    // A failed module has its file table erased before it is let go, and is not written again:
    // the next module is one that took its place.
    HandsFree,
};

// What awaiting the next module does with one that holds this folder already: the module just
// done, left in place, or one put back. Under AskOperator the operator has said 继续下载 and may
// mean to write it again; awaiting without the operator, nothing is asked.
enum class HeldModulePolicy {
    Wait,  // leave it alone and wait for a module that differs
    Ask,   // ask the operator once (StationObserver::RewriteModuleHoldingFolder), then wait
};

struct StationOptions {
    ExchangePolicy exchange = ExchangePolicy::AskOperator;
    int modules = 0;          // how many modules to write; 0: until the operator or a stop ends it
    int waitSeconds = 0;      // give up when no (new) module answers within this; 0: wait on
    int retryPauseMs = 2000;  // between two handshakes while no module answers
    int probePauseMs = 0;     // between two probes while awaiting an exchange
    HeldModulePolicy heldModule = HeldModulePolicy::Wait;  // under AskOperator
    // Each module's device ID, written into the job's configuration frame; none: the frame as
    // the job holds it.
    DeviceIdSource* deviceIds = nullptr;
};

// Idle: no worker. Running: a worker exists. Stopping: a stop waits for the worker to end.
enum class EngineState { Idle, Running, Stopping };

// What a station's modules came to so far.
struct StationTally {
    int done = 0;
    int failed = 0;
    int stopped = 0;
    int unverified = 0;
    bool noModule = false;  // gave up waiting for a module (waitSeconds)
    bool portFailed = false;
    bool folderChanged = false;  // the run ended because the folder changed
    bool noDeviceId = false;     // a module answered but no device ID could be taken for it
};

class Station {
  public:
    Station(StationObserver& observer, int index = 0);
    ~Station();  // stops a running worker and waits for it
    Station(const Station&) = delete;
    Station& operator=(const Station&) = delete;

    int Index() const { return index_; }
    // Another observer for the next download; only while no worker exists.
    bool SetObserver(StationObserver& observer);
    // The port; between downloads the window's configuration exchanges use it too.
    SerialPort& Port() { return port_; }

    // Idle: plans the job's files; when the plan may be written, sets the preview flag, clears
    // the stop flag and starts a worker on `job`, returning true; otherwise starts nothing and
    // returns false. Running: the worker goes on with the new preview flag and a cleared stop
    // flag; returns false. Stopping: refused, the stop stands; returns false.
    bool Start(const DownloadJob& job, const StationOptions& options, bool preview);

    // Raises the stop flag; never blocks.
    void RequestStop() { stop_.store(1); }
    // Raises the stop flag and waits for the worker, calling `whileWaiting` repeatedly so the
    // front can serve the worker's blocking calls; then joins it. Nothing when Idle.
    void StopDownloadThread(const std::function<void()>& whileWaiting);
    // Waits for a worker that ends by itself (a count of modules, a give-up), then joins it.
    void Wait();

    EngineState State() const { return state_.load(); }
    bool WorkerExists() const { return state_.load() != EngineState::Idle; }
    // The preview has finished playing (the front's end-of-playback report).
    void PreviewEnded() { previewPlaying_.store(0); }
    int StopFlag() const { return stop_.load(); }
    int PreviewFlag() const { return preview_.load(); }
    StationTally Tally() const;

  private:
    enum class Await { Answered, Stopped, GaveUp, PortFailed };

    void Run(DownloadJob job, StationOptions options);
    Await WaitForAnswer(const DownloadJob& job, const StationOptions& options);
    Await AwaitModule(const DownloadJob& job, const StationOptions& options, int modulesBegun);
    Await AwaitNewModule(const DownloadJob& job, const StationOptions& options);
    bool RewriteHeld(const StationOptions& options);
    bool OpenPort(const DownloadJob& job, bool reportFailure);
    int Probe(bool noHandshake);
    std::optional<std::vector<std::uint8_t>> ReadTable();
    std::vector<std::uint8_t> FolderTable() const;
    std::optional<bool> HoldsFolder();
    void LetGo(ModuleEnd& end, const StationOptions& options);
    LinkResult EraseTable();
    bool TableErased();
    bool PauseUnlessStopped(int ms);
    std::optional<DownloadJob> WithDeviceId(const DownloadJob& job, DeviceIdSource& ids);
    static int DeviceIdOf(const DownloadJob& job);
    void Count(const ModuleEnd& end);

    StationObserver* observer_;  // changed only while no worker exists
    int index_;
    SerialPort port_;
    std::thread worker_;
    std::atomic<EngineState> state_{EngineState::Idle};
    std::atomic<int> stop_{0};
    std::atomic<int> preview_{0};
    std::atomic<int> previewPlaying_{0};
    RunContent content_;  // what the run writes, checked before its first frame
    // The module last attempted on this port while it stays attached: the table it held when it
    // was let go. None once the port has been found without a module, or when it could not be
    // read.
    std::optional<std::vector<std::uint8_t>> attempted_;
    // The erase time the port's next module is estimated with; measured ones are kept while the
    // station downloads on the same port.
    EraseTime eraseTime_;
    std::string eraseTimePort_;
    mutable std::mutex tallyMutex_;
    StationTally tally_;
    LinkResult lastPortFailure_;
    bool answeredWithoutHandshake_ = false;  // the last handshake read no answer
};

}  // namespace pellrun
