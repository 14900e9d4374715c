#include "ui/factory_run.h"

#include <algorithm>

#include "core/config/identify_module.h"
#include "core/link/connection.h"
#include "core/link/serial_port.h"
#include "ui/link_texts.h"

namespace pellrun::ui {

DownloadJob FactoryDownloadJob(const std::filesystem::path& folder, std::vector<ListedFile> files,
                               VerifyMode verify, bool skipRefused, RunContent content) {
    DownloadJob job;
    job.baud = kFullSpeedBaud;
    job.folder = folder;
    job.content = content ? std::move(content) : ReadRunContent(files);
    job.files = std::move(files);
    job.skipRefused = skipRefused;
    job.verify = verify;
    return job;
}

FactoryRun::FactoryRun(Post post, int mostSockets)
    : post_(std::move(post)), mostSockets_(mostSockets), listener_(Guarded(), model_) {
    model_.OnFinished([this](int) { StationFinished(); });
}

FactoryRun::~FactoryRun() {
    alive_.reset();
    StopAll();
    for (auto& [key, identification] : identifications_) {
        identification.stop->store(1);
        identification.thread.join();
    }
    stations_.clear();  // each joins its worker
}

FactoryRun::Post FactoryRun::Guarded() {
    std::weak_ptr<int> alive = alive_;
    return [post = post_, alive](std::function<void()> event) {
        post([alive, event = std::move(event)] {
            if (!alive.expired()) event();
        });
    };
}

void FactoryRun::Notify() {
    for (const auto& observer : observers_)
        observer();
}

int FactoryRun::IndexOf(int key) const {
    const auto found = std::find(keys_.begin(), keys_.end(), key);
    return found == keys_.end() ? -1 : static_cast<int>(found - keys_.begin());
}

bool FactoryRun::AddSocket() {
    if (Running() || (mostSockets_ > 0 && SocketCount() >= mostSockets_)) return false;
    keys_.push_back(nextKey_++);
    model_.AddSocket();
    return true;
}

bool FactoryRun::RemoveSocket(int socket) {
    if (Running() || socket < 0 || socket >= SocketCount() || Identifying(socket)) return false;
    keys_.erase(keys_.begin() + socket);
    model_.RemoveSocket(socket);
    // The sockets below move up one: what was scanned for them is scanned again.
    if (bench_ != nullptr) {
        bench_->ForgetSocketSerials();
        Notify();
    }
    return true;
}

void FactoryRun::ScanSerial(int socket, const std::string& text) {
    if (bench_ == nullptr || socket < 0 || socket >= SocketCount()) return;
    bench_->ScanSerial(text, BenchEntryModel::SocketSerialSlot(socket));
    Notify();
}

std::string FactoryRun::PendingSerial(int socket) const {
    if (bench_ == nullptr) return {};
    return bench_->PendingSerial(BenchEntryModel::SocketSerialSlot(socket));
}

bool FactoryRun::Identifying(int socket) const {
    return socket >= 0 && socket < SocketCount() &&
           identifications_.count(keys_[static_cast<std::size_t>(socket)]) > 0;
}

FactoryControls FactoryRun::Controls(bool labelsKept) const {
    std::vector<bool> identifying;
    for (int socket = 0; socket < SocketCount(); ++socket)
        identifying.push_back(Identifying(socket));
    FactoryControls controls = FactoryControlsFor(Running(), labelsKept, identifying);
    if (mostSockets_ > 0 && SocketCount() >= mostSockets_) controls.add = false;
    return controls;
}

bool FactoryRun::Start(const std::vector<std::string>& ports, const FactoryRunJob& job,
                       const Record& record) {
    if (Running() || AnyIdentifying() || ports.empty() ||
        ports.size() != static_cast<std::size_t>(SocketCount()))
        return false;
    model_.Begin(job.download.files);
    SerialTaker takeSerial;
    if (bench_ != nullptr)
        takeSerial = [bench = bench_, post = Guarded(), this](int station) {
            std::string serial = bench->TakeSerial(BenchEntryModel::SocketSerialSlot(station));
            post([this] { Notify(); });  // the socket's field waits for the next module's
            return serial;
        };
    recorded_ = record ? record(listener_, job.download, ports, takeSerial) : nullptr;
    StationObserver& observer = recorded_ ? *recorded_ : static_cast<StationObserver&>(listener_);
    StationOptions options;
    options.exchange = ExchangePolicy::HandsFree;
    options.deviceIds = job.deviceIds;
    finishedStations_ = 0;
    for (std::size_t i = 0; i < ports.size(); ++i) {
        DownloadJob socketJob = job.download;
        socketJob.portPath = ports[i];
        stations_.push_back(std::make_unique<Station>(observer, static_cast<int>(i)));
        // A station that refuses its job tells no end: the run must not wait for one.
        if (!stations_.back()->Start(socketJob, options, false)) ++finishedStations_;
    }
    if (finishedStations_ == static_cast<int>(stations_.size())) {
        stations_.clear();
        return false;
    }
    Notify();
    return true;
}

void FactoryRun::StopAll() {
    for (const auto& station : stations_)
        station->RequestStop();
}

void FactoryRun::StopAndWait(const std::function<bool()>& serveOne) {
    StopAll();
    while (Running())
        if (!serveOne()) break;
    stations_.clear();  // each joins its worker
}

void FactoryRun::StationFinished() {
    if (++finishedStations_ < static_cast<int>(stations_.size())) return;
    for (const auto& station : stations_)
        station->Wait();  // each has told its last event: this returns at once
    stations_.clear();
    finishedStations_ = 0;
    Notify();
}

bool FactoryRun::Identify(int socket, const std::string& portPath) {
    if (Running() || socket < 0 || socket >= SocketCount() || Identifying(socket)) return false;
    if (portPath.empty()) {
        model_.SetState(socket, kNoPortText);
        return false;
    }
    for (const auto& [key, identification] : identifications_)
        if (identification.port == portPath) {
            model_.SetState(socket, kPortIdentifyingText);
            return false;
        }
    const int key = keys_[static_cast<std::size_t>(socket)];
    Identification& identification = identifications_[key];
    identification.socket = key;
    identification.port = portPath;
    model_.SetState(socket, kIdentifyingText);
    const std::atomic<int>* stop = identification.stop.get();
    identification.thread = std::thread([this, key, portPath, stop, post = Guarded()] {
        SerialPort port;
        IdentifyRequest request;
        request.portName = portPath;
        request.recording = kIdentifyRecording;
        const IdentifyResult result = IdentifyModule(port, request, stop);
        post([this, key, result] { IdentifyEnded(key, result); });
    });
    Notify();
    return true;
}

void FactoryRun::IdentifyEnded(int key, const IdentifyResult& result) {
    const auto ended = identifications_.find(key);
    if (ended != identifications_.end()) {
        ended->second.thread.join();  // it has posted its end: it ends at once
        identifications_.erase(ended);
    }
    if (const int socket = IndexOf(key); socket >= 0)
        model_.SetState(socket, IdentifyText(result, kIdentifyRecording));
    Notify();
}

}  // namespace pellrun::ui
