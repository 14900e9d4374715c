// FactoryRun: one 多路下载 over its sockets, without a toolkit. It owns the sockets' model, a
// station per socket while the run goes, and each socket's 识别 (on a thread of its own, one per
// port at a time); every station event and every end reaches the model on the window thread
// through `post`. A view draws the model and forwards the operator's presses:
//
//     ui::FactoryRun run(post);
//     run.Model().Observe([&](int socket) { DrawSocket(socket, run.Model().Socket(socket)); });
//     run.Observe([&] { Enable(run.Controls(labelsKept)); });  // started, ended, identified
//     void View::OnStartAll() { ...refusals and questions...; run.Start(ports, job, record); }
//     void View::OnStopAll() { run.StopAll(); }
//     void View::OnIdentify(int socket) { run.Identify(socket, portPath); }
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/config/identify_module.h"
#include "core/download/device_id_source.h"
#include "core/download/download_job.h"
#include "core/download/station.h"
#include "ui/bench_entry_model.h"
#include "ui/factory_model.h"
#include "ui/posting_observer.h"

namespace pellrun::ui {

// What every socket of a run writes.
struct FactoryRunJob {
    DownloadJob download;                 // its port is left empty: each socket opens its own
    DeviceIdSource* deviceIds = nullptr;  // each module's ID; null: the job's frame as it is
};

// The download job of a run over `files` of `folder`, read once for every socket unless
// `content` holds them already (a production job's, checked against its pins).
DownloadJob FactoryDownloadJob(const std::filesystem::path& folder, std::vector<ListedFile> files,
                               VerifyMode verify, bool skipRefused, RunContent content = {});

// The recording 识别 asks a socket's module to play.
inline constexpr int kIdentifyRecording = 1;
inline constexpr const char* kPortIdentifyingText = "本端口正在识别，请稍候";

class FactoryRun {
  public:
    using Post = PostingObserver::Post;
    // Each socket's module serial as its pass starts, on the socket's station thread (empty:
    // none); given to the record, which keeps it in the module's row.
    using SerialTaker = std::function<std::string(int station)>;
    // Puts the production record between the stations and `front`; null: no record.
    using Record = std::function<std::unique_ptr<StationObserver>(
        StationObserver& front, const DownloadJob& job, const std::vector<std::string>& ports,
        const SerialTaker& takeSerial)>;

    // `mostSockets`: how many sockets the window has room for; 0: no limit.
    explicit FactoryRun(Post post, int mostSockets = 0);
    // Stops the stations and every 识别 and waits for them; no event is delivered afterwards.
    ~FactoryRun();
    FactoryRun(const FactoryRun&) = delete;
    FactoryRun& operator=(const FactoryRun&) = delete;

    FactorySocketsModel& Model() { return model_; }
    const FactorySocketsModel& Model() const { return model_; }
    // Told when the run starts or ends, when a 识别 starts or ends, and when the sockets'
    // serials change.
    void Observe(std::function<void()> observer) { observers_.push_back(std::move(observer)); }

    // The bench entry that holds each socket's scanned serial (the window's, so the batch and
    // its warnings are the window's); null: no serials.
    void TakeSerialsFrom(BenchEntryModel* bench) { bench_ = bench; }
    bool HoldsSerials() const { return bench_ != nullptr; }
    // A scanner typed a serial into the socket's field and pressed Enter: the socket's next
    // module takes it.
    void ScanSerial(int socket, const std::string& text);
    std::string PendingSerial(int socket) const;

    // Nothing changes under a run; a socket that identifies stays.
    bool AddSocket();
    bool RemoveSocket(int socket);
    int SocketCount() const { return model_.SocketCount(); }

    bool Running() const { return !stations_.empty(); }
    bool Identifying(int socket) const;
    bool AnyIdentifying() const { return !identifications_.empty(); }
    // `labelsKept`: there is a settings file to keep the sockets' labels in.
    FactoryControls Controls(bool labelsKept) const;

    // One hands-free station per socket on `ports` (in socket order), every socket from nothing;
    // false, starting nothing, while a run or a 识别 goes on or when the ports are not one per
    // socket. The run ends when the last station has told its end.
    bool Start(const std::vector<std::string>& ports, const FactoryRunJob& job,
               const Record& record = {});
    // Asks every station to stop; never blocks: the run ends with the last of them.
    void StopAll();
    // StopAll, then `serveOne` (which waits for and runs one window event; false when the
    // window's loop ends) until the run has ended, so every end reaches the model.
    void StopAndWait(const std::function<bool()>& serveOne);

    // The socket's module plays kIdentifyRecording; the socket's state says how that went when
    // it ends. False, sending nothing, while the run goes on, while the socket identifies, and
    // when another socket identifies on the same port (its state then says so).
    bool Identify(int socket, const std::string& portPath);

  private:
    struct Identification {
        int socket = 0;  // its key
        std::string port;
        std::unique_ptr<std::atomic<int>> stop = std::make_unique<std::atomic<int>>(0);
        std::thread thread;
    };

    Post Guarded();  // `post`, dropping what arrives after the run is gone
    void Notify();
    int IndexOf(int key) const;  // -1 when the socket is gone
    void StationFinished();
    void IdentifyEnded(int key, const IdentifyResult& result);

    Post post_;
    int mostSockets_;
    BenchEntryModel* bench_ = nullptr;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);  // events check it before running
    FactorySocketsModel model_;
    PostingObserver listener_;  // the stations' events, into the model on the window thread
    std::vector<std::function<void()>> observers_;
    std::vector<int> keys_;  // each socket's key: it stays with it when sockets above go
    int nextKey_ = 0;
    std::map<int, Identification> identifications_;  // by socket key
    std::unique_ptr<StationObserver> recorded_;      // the listener, through the record
    std::vector<std::unique_ptr<Station>> stations_;
    int finishedStations_ = 0;
};

}  // namespace pellrun::ui
