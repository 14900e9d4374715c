// The model of 多路下载: what each port's row shows from its station's events, what 全部开始
// refuses, which controls may be used, and the window's texts for its rows. The window hands the
// stations' events over on its own thread (see PostingObserver) and redraws a row when told.
//
// A module's end stays on its row until the module is exchanged: a done module's row is green, a
// failed one's red with its reason and "请将此模块放入不良品盒", whatever the station probes
// meanwhile.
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

// How a row's state and bar are coloured.
enum class RowTone { Working, Done, Failed };

struct FactoryRowView {
    std::string state;
    RowTone tone = RowTone::Working;
    std::uint64_t barValue = 0;
    std::uint64_t barTotal = 1;  // never 0
    int modulesDone = 0;
    int modulesFailed = 0;
    // "完成 3  失败 1"
    std::string CountsText() const;
};

// Takes the stations' events on the window thread: every call here runs there. The answering
// questions (continue, preview) are not asked hands-free.
class FactoryRowsModel : public StationObserver {
  public:
    using RowChanged = std::function<void(int row)>;

    void Observe(RowChanged observer) { observers_.push_back(std::move(observer)); }
    // A module ended done (it counts in the main window too).
    void OnModuleDone(std::function<void()> counted) { counted_ = std::move(counted); }
    // A station has told its last event.
    void OnFinished(std::function<void(int station)> finished) { finished_ = std::move(finished); }

    void AddRow();
    void RemoveRow(int row);
    int RowCount() const { return static_cast<int>(rows_.size()); }
    const FactoryRowView& Row(int row) const { return rows_.at(Index(row)).view; }

    // A run starts over `files`: every row from nothing.
    void Begin(std::vector<ListedFile> files);
    // A text of the window's own on a row (识别, a refused label); drawn as work, not as an end.
    void SetState(int row, std::string text);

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
    struct PortRow {
        FactoryRowView view;
        StationPhase phase = StationPhase::Connecting;
        std::string file;
        std::uint64_t written = 0;  // bytes of the folder's files written in this pass
        std::uint64_t verified = 0;
        std::uint64_t toVerify = 0;
        bool ended = false;  // a module's end is shown until the module is exchanged
    };

    static std::size_t Index(int row) { return static_cast<std::size_t>(row); }
    // `change` on the row of `station`, then the bar and the notice; nothing for a gone row.
    template <typename Change>
    void Update(int station, Change change);
    static void ShowWork(PortRow& row, std::string state);
    void ShowBar(PortRow& row) const;

    std::vector<RowChanged> observers_;
    std::function<void()> counted_;
    std::function<void(int)> finished_;
    std::vector<PortRow> rows_;
    std::vector<ListedFile> files_;
    std::vector<std::uint64_t> fileStart_;
    std::uint64_t total_ = 0;
};

// Why 全部开始 cannot start: the main window's download runs, a row names no port, or two rows
// name the same one. `paths`: each row's port as it opens it; `names`: as the row names it.
std::optional<std::string> FactoryStartRefusal(bool mainDownloadRuns,
                                               const std::vector<std::string>& paths,
                                               const std::vector<std::string>& names);

// Which controls may be used: nothing changes under a run, and a row that identifies keeps its
// port.
struct FactoryRowControls {
    bool port = false;
    bool label = false;
    bool identify = false;
    bool remove = false;
};
struct FactoryControls {
    bool add = false;
    bool start = false;
    bool stop = false;
    std::vector<FactoryRowControls> rows;
};
// `labelsKept`: there is a settings file to keep labels in; `identifying`: per row.
FactoryControls FactoryControlsFor(bool running, bool labelsKept,
                                   const std::vector<bool>& identifying);

// The rows' own texts.
inline constexpr const char* kNoPortText = "请先添加端口";
inline constexpr const char* kIdentifyingText = "正在识别…";
inline constexpr const char* kFolderChangedText = "录音文件夹已改变，请重新开始下载";
// "工位名未保存：已用于 /dev/ttyUSB1", ...
std::string PortLabelRefusalText(const PortLabelResult& result);

}  // namespace pellrun::ui
