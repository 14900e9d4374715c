// The model of 多路下载: what each socket (a port and the module in it, one line of the window)
// shows from its station's events, what 全部开始 refuses, which controls may be used, and the
// window's texts for its sockets. The window hands the stations' events over on its own thread
// (see PostingObserver) and redraws a socket's line when told.
//
// A module's end stays on its socket until the module is exchanged: a done module's socket is
// green, a failed one's red with its reason and "请将此模块放入不良品盒", whatever the station
// probes meanwhile.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/download/folder_listing.h"
#include "core/download/station_events.h"
#include "core/settings/port_labels.h"

namespace pellrun::ui {

// How a socket's state and bar are coloured.
enum class SocketTone { Working, Done, Failed };

struct FactorySocketView {
    std::string state;
    SocketTone tone = SocketTone::Working;
    std::uint64_t barValue = 0;
    std::uint64_t barTotal = 1;  // never 0
    int modulesDone = 0;
    int modulesFailed = 0;
    // "完成 3  失败 1"
    std::string CountsText() const;
};

// Takes the stations' events on the window thread: every call here runs there. The answering
// questions (continue, preview) are not asked hands-free.
class FactorySocketsModel : public StationObserver {
  public:
    using SocketChanged = std::function<void(int socket)>;

    void Observe(SocketChanged observer) { observers_.push_back(std::move(observer)); }
    // A module ended done (it counts in the main window too).
    void OnModuleDone(std::function<void()> counted) { counted_ = std::move(counted); }
    // A station has told its last event.
    void OnFinished(std::function<void(int station)> finished) { finished_ = std::move(finished); }

    void AddSocket();
    void RemoveSocket(int socket);
    int SocketCount() const { return static_cast<int>(sockets_.size()); }
    const FactorySocketView& Socket(int socket) const { return sockets_.at(Index(socket)).view; }

    // A run starts over `files`: every socket from nothing.
    void Begin(std::vector<ListedFile> files);
    // A text of the window's own on a socket (识别, a refused label); drawn as work, not as an end.
    void SetState(int socket, std::string text);

    void PhaseChanged(int station, StationPhase phase) override;
    void ModuleStarted(int station, int module) override;
    void RowStarted(int station, int row) override;
    void RowProgress(int station, int row, std::uint64_t done, std::uint64_t total) override;
    void VerifyProgress(int station, std::uint64_t done, std::uint64_t total) override;
    void ModuleEnded(int station, const ModuleEnd& end) override;
    void Exchange(int station, ExchangeEvent event) override;
    void FolderChanged(int station) override;
    void PortFailed(int station, const LinkResult& failure) override;
    void Finished(int station) override;

  private:
    struct SocketState {
        FactorySocketView view;
        StationPhase phase = StationPhase::Connecting;
        std::string file;
        std::uint64_t written = 0;  // bytes of the folder's files written in this pass
        std::uint64_t verified = 0;
        std::uint64_t toVerify = 0;
        bool ended = false;  // a module's end is shown until the module is exchanged
    };

    static std::size_t Index(int socket) { return static_cast<std::size_t>(socket); }
    // `change` on the socket of `station`, then the bar and the notice; nothing for a gone one.
    template <typename Change>
    void Update(int station, Change change);
    static void ShowWork(SocketState& socket, std::string state);
    void ShowBar(SocketState& socket) const;

    std::vector<SocketChanged> observers_;
    std::function<void()> counted_;
    std::function<void(int)> finished_;
    std::vector<SocketState> sockets_;
    std::vector<ListedFile> files_;
    std::vector<std::uint64_t> fileStart_;
    std::uint64_t total_ = 0;
};

// Why 全部开始 cannot start: the main window's download runs, a socket names no port, or two
// sockets name the same one. `paths`: each socket's port as it opens it; `names`: as it is named.
std::optional<std::string> FactoryStartRefusal(bool mainDownloadRuns,
                                               const std::vector<std::string>& paths,
                                               const std::vector<std::string>& names);

// Which controls may be used: nothing changes under a run, and a socket that identifies keeps its
// port.
struct FactorySocketControls {
    bool port = false;
    bool label = false;
    bool identify = false;
    bool remove = false;
};
struct FactoryControls {
    bool add = false;
    bool start = false;
    bool stop = false;
    std::vector<FactorySocketControls> sockets;
};
// `labelsKept`: there is a settings file to keep labels in; `identifying`: per socket.
FactoryControls FactoryControlsFor(bool running, bool labelsKept,
                                   const std::vector<bool>& identifying);

// The sockets' own texts.
inline constexpr const char* kNoPortText = "请先添加端口";
inline constexpr const char* kIdentifyingText = "正在识别…";
// "工位名未保存：已用于 /dev/ttyUSB1", ...
std::string PortLabelRefusalText(const PortLabelResult& result);

}  // namespace pellrun::ui
