#include "ui/factory_model.h"

#include <algorithm>
#include <set>

#include "ui/download_texts.h"
#include "ui/operator_texts.h"

namespace pellrun::ui {

namespace {

constexpr const char* kExchangeDone = "，请更换模块";
constexpr const char* kRejectFailed = "，请将此模块放入不良品盒";

std::uint64_t SizeOf(const ListedFile& file) {
    return file.size > 0 ? static_cast<std::uint64_t>(file.size) : 0;
}

// Phases in which the station looks for the next module: they leave a shown end as it is.
bool Awaiting(StationPhase phase) {
    return phase == StationPhase::Connecting || phase == StationPhase::WaitingForModule ||
           phase == StationPhase::AwaitingNextModule;
}

}  // namespace

std::string FactorySocketView::CountsText() const {
    return "完成 " + std::to_string(modulesDone) + "  失败 " + std::to_string(modulesFailed);
}

void FactorySocketsModel::AddSocket() {
    sockets_.emplace_back();
}

void FactorySocketsModel::RemoveSocket(int socket) {
    if (socket < 0 || socket >= SocketCount()) return;
    sockets_.erase(sockets_.begin() + socket);
}

void FactorySocketsModel::Begin(std::vector<ListedFile> files) {
    files_ = std::move(files);
    fileStart_.clear();
    total_ = 0;
    for (const ListedFile& file : files_) {
        fileStart_.push_back(total_);
        total_ += SizeOf(file);
    }
    for (int socket = 0; socket < SocketCount(); ++socket) {
        sockets_[Index(socket)] = SocketState{};
        ShowBar(sockets_[Index(socket)]);
        for (const SocketChanged& observer : observers_)
            observer(socket);
    }
}

void FactorySocketsModel::SetState(int socket, std::string text) {
    Update(socket, [&](SocketState& port) {
        port.ended = false;
        ShowWork(port, std::move(text));
    });
}

template <typename Change>
void FactorySocketsModel::Update(int station, Change change) {
    if (station < 0 || station >= SocketCount()) return;
    SocketState& socket = sockets_[Index(station)];
    change(socket);
    ShowBar(socket);
    for (const SocketChanged& observer : observers_)
        observer(station);
}

void FactorySocketsModel::ShowWork(SocketState& socket, std::string state) {
    socket.view.state = std::move(state);
    socket.view.tone = SocketTone::Working;
}

// While the module is read back, the bar shows how much of it is; a shown end fills it.
void FactorySocketsModel::ShowBar(SocketState& socket) const {
    FactorySocketView& view = socket.view;
    const bool verifying =
        (socket.phase == StationPhase::Verifying || socket.phase == StationPhase::Rechecking) &&
        socket.toVerify > 0;
    view.barTotal = std::max<std::uint64_t>(verifying ? socket.toVerify : total_, 1);
    view.barValue = std::min(verifying ? socket.verified : socket.written, view.barTotal);
    if (socket.ended && view.tone != SocketTone::Working) view.barValue = view.barTotal;
}

void FactorySocketsModel::PhaseChanged(int station, StationPhase phase) {
    Update(station, [&](SocketState& socket) {
        socket.phase = phase;
        socket.verified = 0;
        socket.toVerify = 0;
        if (phase == StationPhase::Connecting) socket.file.clear();
        if (socket.ended && Awaiting(phase)) return;
        // The first pass keeps what the window said before it (a port that failed to open).
        if (phase == StationPhase::Connecting && !socket.view.state.empty()) return;
        socket.ended = false;
        ShowWork(socket, StationStateText(phase, socket.file));
    });
}

void FactorySocketsModel::ModuleStarted(int station, int) {
    Update(station, [](SocketState& socket) {
        socket.ended = false;
        socket.written = 0;
        ShowWork(socket, StationStateText(StationPhase::Writing, {}));
    });
}

void FactorySocketsModel::RowStarted(int station, int file) {
    if (file < 0 || static_cast<std::size_t>(file) >= files_.size()) return;
    Update(station, [&](SocketState& socket) {
        socket.file = files_[static_cast<std::size_t>(file)].name;
        ShowWork(socket, StationStateText(socket.phase, socket.file));
    });
}

void FactorySocketsModel::RowProgress(int station, int file, std::uint64_t done,
                                      std::uint64_t total) {
    if (file < 0 || static_cast<std::size_t>(file) >= files_.size()) return;
    Update(station, [&](SocketState& socket) {
        const std::size_t at = static_cast<std::size_t>(file);
        const std::uint64_t bytes = SizeOf(files_[at]);
        socket.written =
            fileStart_[at] + (total == 0 ? bytes : bytes * std::min(done, total) / total);
    });
}

void FactorySocketsModel::VerifyProgress(int station, std::uint64_t done, std::uint64_t total) {
    Update(station, [&](SocketState& socket) {
        socket.verified = done;
        socket.toVerify = total;
    });
}

void FactorySocketsModel::ModuleEnded(int station, const ModuleEnd& end) {
    Update(station, [&](SocketState& socket) {
        socket.view.state = SocketEndText(end);
        socket.view.tone = SocketTone::Working;
        socket.ended = false;
        if (end.outcome == ModuleOutcome::Done) {
            socket.written = total_;
            ++socket.view.modulesDone;
            socket.view.state += kExchangeDone;
            socket.view.tone = SocketTone::Done;
            socket.ended = true;
        }
        if (end.outcome == ModuleOutcome::Failed) {
            ++socket.view.modulesFailed;
            socket.view.state += kRejectFailed;
            socket.view.tone = SocketTone::Failed;
            socket.ended = true;
        }
    });
    if (end.outcome == ModuleOutcome::Done && counted_) counted_();
}

void FactorySocketsModel::Exchange(int station, ExchangeEvent event) {
    Update(station, [&](SocketState& socket) {
        socket.ended = false;
        ShowWork(socket, ExchangeText(event));
    });
}

void FactorySocketsModel::FolderChanged(int station) {
    Update(station, [&](SocketState& socket) {
        socket.ended = false;
        ShowWork(socket, kFolderChangedText);
    });
}

// The port itself failed: red while it does, but no module to put aside.
void FactorySocketsModel::PortFailed(int station, const LinkResult& failure) {
    Update(station, [&](SocketState& socket) {
        socket.ended = false;
        socket.view.state = "失败：" + PortFailureText(failure);
        socket.view.tone = SocketTone::Failed;
    });
}

void FactorySocketsModel::Finished(int station) {
    if (finished_) finished_(station);
}

std::optional<std::string> FactoryStartRefusal(bool mainDownloadRuns,
                                               const std::vector<std::string>& paths,
                                               const std::vector<std::string>& names) {
    if (mainDownloadRuns) return std::string(TextOf(Text::DownloadBusy));
    if (paths.empty()) return std::string(kNoPortText);
    std::set<std::string> seen;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        if (paths[i].empty()) return std::string(kNoPortText);
        if (!seen.insert(paths[i]).second)
            return "端口重复：" + (i < names.size() ? names[i] : paths[i]);
    }
    return std::nullopt;
}

FactoryControls FactoryControlsFor(bool running, bool labelsKept,
                                   const std::vector<bool>& identifying) {
    const bool anyIdentifying =
        std::find(identifying.begin(), identifying.end(), true) != identifying.end();
    FactoryControls controls;
    controls.add = !running;
    controls.start = !running && !anyIdentifying;
    controls.stop = running;
    for (const bool busy : identifying) {
        FactorySocketControls socket;
        socket.port = !running && !busy;
        socket.label = !running && labelsKept;
        socket.identify = !running && !busy;
        socket.remove = !running && !busy && identifying.size() > 1;
        controls.sockets.push_back(socket);
    }
    return controls;
}

std::string PortLabelRefusalText(const PortLabelResult& result) {
    std::string why;
    switch (result.error) {
        case PortLabelError::BadName:
            why = "“" + result.detail +
                  "”不能作工位名：不能含控制字符、引号、=、/ 或 \\，也不能是端口名（COMn、tty…）";
            break;
        case PortLabelError::NameTaken:
            why = "已用于 " + result.detail;
            break;
        default:
            why = result.detail;
            break;
    }
    return "工位名未保存：" + why;
}

}  // namespace pellrun::ui
