// The window's download front as values: what the station's events make of the recording list's
// progress cells, the handshake label and the row being written, and what a module's end or a
// failure tells the operator. Both windows feed it the station's events on their window thread
// and redraw from its notices; the boxes and the completion prompt stay theirs to show.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/download/station.h"
#include "core/download/station_events.h"
#include "ui/download_prompts.h"
#include "ui/download_texts.h"

namespace pellrun::ui {

// What the operator is told, and the box it needs.
using DownloadNotice = Notice;

// A module's end for the window: whether it counts (the completion counter and the pass count),
// and the box to show (none for a done module, and none for one that never answered: its
// completion prompt says so).
struct ModuleEndView {
    bool counts = false;
    std::optional<DownloadNotice> notice;
};

enum class FrontChange {
    Cell,       // one row's progress cell (the row is given)
    AllCells,   // every row's cell
    Label,      // the handshake label
    Selection,  // the row being written
};

// How the window's download awaits each next module: 继续下载 waits for one that differs from
// the last by its content, and asks (Text::RewriteHeldModule) before writing one that holds the
// folder already.
StationOptions WindowStationOptions(StationOptions options);

class DownloadFrontModel {
  public:
    using Observer = std::function<void(FrontChange, int row)>;

    void Observe(Observer observer) { observers_.push_back(std::move(observer)); }

    // The list's rows; every cell "0%" again.
    void SetRowCount(int rows);
    int RowCount() const { return static_cast<int>(cells_.size()); }
    // The progress column: "0%", "37 %", "100%", "失败".
    const std::string& Cell(int row) const { return cells_.at(static_cast<std::size_t>(row)); }
    // A row whose recording the module failed on: its cell is drawn red.
    bool CellFailed(int row) const { return failed_.at(static_cast<std::size_t>(row)); }
    // "正在握手，等待硬件连接...", "正在校验... 37%", or empty.
    const std::string& Label() const { return label_; }
    // The row being written, -1 between rows.
    int Selection() const { return selection_; }
    // The last module's end, for its completion prompt.
    const ModuleEnd& LastEnd() const { return lastEnd_; }

    // The station's events, in order, on the window thread.
    void PhaseChanged(StationPhase phase);
    void ModuleStarted();
    void RowStarted(int row);
    void RowProgress(int row, std::uint64_t done, std::uint64_t total);
    void VerifyProgress(std::uint64_t done, std::uint64_t total);
    void RowEnded(int row);
    ModuleEndView ModuleEnded(const ModuleEnd& end);

    // 播放下载 on a PC with no audio output: it is told once, then the run goes on without the
    // preview instead of one box per recording while the module waits.
    void BeginRun() { previewOutputMissing_ = false; }
    bool PreviewWanted() const { return !previewOutputMissing_; }
    void PreviewOutputMissing() { previewOutputMissing_ = true; }

    // The questions a run asks the operator. The completion prompt after a module says what the
    // last end came to; none once the window is going away, and the run then finishes.
    std::optional<CompletionPromptModel> CompletionPrompt(int passCount) const;
    // Whether the prompt's answer goes on with the next module: only 继续下载, and never once
    // the window is going away.
    bool GoesOn(const CompletionPromptModel& answered) const;
    // After 继续下载 the module that answered holds the folder already: the question (OK writes
    // it again; Cancel waits for the exchange), or none once the window is going away.
    std::optional<std::string> HeldModuleQuestion() const;
    // The window is going away: nothing more is asked or told, and every question finishes the
    // run. Any thread.
    void Shutdown() { closing_.store(true); }
    bool Closing() const { return closing_.load(); }

    // What the other failures tell.
    static DownloadNotice PortFailed(const LinkResult& failure);
    static DownloadNotice HandshakeRefused();
    static DownloadNotice FolderChanged();

  private:
    void Notify(FrontChange change, int row = -1);
    void SetLabel(std::string text);
    bool HasRow(int row) const { return row >= 0 && row < RowCount(); }

    std::vector<Observer> observers_;
    std::vector<std::string> cells_;
    std::vector<bool> failed_;
    std::string label_;
    StationPhase phase_ = StationPhase::Connecting;
    int selection_ = -1;
    ModuleEnd lastEnd_;
    bool previewOutputMissing_ = false;
    std::atomic<bool> closing_{false};
};

}  // namespace pellrun::ui
