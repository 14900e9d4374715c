#include "cli/factory_terminal.h"

#include <algorithm>
#include <cstdio>
#include <ostream>

#include "cli/commands.h"
#include "cli/download_texts.h"
#include "cli/exit_codes.h"
#include "cli/link_texts.h"
#include "cli/port_names.h"

namespace pellrun::cli {

std::string PortLabel(const CliOptions& options, const std::string& port) {
    return "[" + PortShownName(options, port) + "]";
}

FactoryTerminal::FactoryTerminal(std::vector<std::string> labels, std::vector<ListedFile> files,
                                 std::ostream& out, bool live)
    : labels_(std::move(labels)),
      files_(WithShownNames(std::move(files))),
      views_(labels_.size()),
      out_(out),
      live_(live) {
    for (const ListedFile& file : files_) {
        rowStart_.push_back(total_);
        total_ += file.size > 0 ? static_cast<std::uint64_t>(file.size) : 0;
    }
}

void FactoryTerminal::PhaseChanged(int station, StationPhase phase) {
    std::lock_guard lock(mutex_);
    PortView& view = views_[station];
    const bool changed = view.phase != phase;
    view.phase = phase;
    if (phase == StationPhase::Connecting) {
        view.file.clear();
        view.done = 0;
    }
    if (changed && phase == StationPhase::AwaitingNextModule) {
        EraseView();
        out_ << labels_[station] << " " << StationStateText(phase, "") << "\n";
    }
    Redraw(changed);
}

void FactoryTerminal::RowStarted(int station, int row) {
    std::lock_guard lock(mutex_);
    views_[station].file = files_[row].name;
    Redraw(false);
}

// Row bytes are the audio written; the view shows the folder's share, by file sizes.
void FactoryTerminal::RowProgress(int station, int row, std::uint64_t done, std::uint64_t total) {
    const std::uint64_t size = files_[row].size > 0 ? files_[row].size : 0;
    // Scales audio bytes to file bytes: 50 of 200 in a file of 1000 counts as 250. An empty row
    // counts as its whole file, which also avoids dividing by zero.
    const std::uint64_t share = total == 0 ? size : size * done / total;
    {
        std::lock_guard lock(mutex_);
        views_[station].done = rowStart_[row] + share;
        Redraw(false);
    }
    // Outside the block above, because Event takes the same lock.
    if (done >= total) Event(station, files_[row].name + " 100%");
}

void FactoryTerminal::ModuleEnded(int station, const ModuleEnd& end) {
    {
        std::lock_guard lock(mutex_);
        if (end.outcome == ModuleOutcome::Done) ++views_[station].modulesDone;
        if (end.outcome == ModuleOutcome::Failed) ++views_[station].modulesFailed;
        // The false is right here because UsageError refuses --no-handshake with several ports or
        // --auto, so an unverified module counts as 4.
        exitCode_ = WorseExitCode(exitCode_, ExitCodeOf(end, false));
    }
    Event(station, ModuleEndEvent(end));
}

void FactoryTerminal::Exchange(int station, ExchangeEvent event) {
    Event(station, ExchangeText(event));
}

int FactoryTerminal::ExitCode() {
    std::lock_guard lock(mutex_);
    return exitCode_;
}

void FactoryTerminal::PortFailed(int station, const LinkResult& failure) {
    {
        std::lock_guard lock(mutex_);
        exitCode_ = WorseExitCode(exitCode_, kExitLinkFailed);
    }
    Event(station,
          LinkFailureText(
              IsOpenFailure(failure.error) ? "打开串口失败" : "下载失败，请检查设备连接", failure));
}

void FactoryTerminal::DeviceIdRefused(int station, const std::string& text) {
    {
        std::lock_guard lock(mutex_);
        exitCode_ = WorseExitCode(exitCode_, kExitRefused);
    }
    Event(station, text);
}

void FactoryTerminal::HandshakeRefused(int station) {
    Event(station, "与设备握手失败,请重新连接!");
}

void FactoryTerminal::FolderChanged(int station) {
    {
        std::lock_guard lock(mutex_);
        exitCode_ = WorseExitCode(exitCode_, kExitRefused);
    }
    Event(station, kFolderChangedText);
}

// Call without holding mutex_. The view is erased before the text and drawn after it, so the line
// lands above the view; the flush is also needed when no view is drawn.
void FactoryTerminal::Event(int station, const std::string& text) {
    std::lock_guard lock(mutex_);
    EraseView();
    out_ << labels_[station] << " " << text << "\n";
    DrawView();
    out_ << std::flush;
}

void FactoryTerminal::Redraw(bool now) {
    if (!live_) return;
    // One clock for all ports, so many busy stations together still cause at most about ten
    // progress redraws a second.
    if (!now && std::chrono::steady_clock::now() - lastDraw_ < std::chrono::milliseconds(100))
        return;
    EraseView();
    DrawView();
}

void FactoryTerminal::EraseView() {
    // With no view on screen, moving up would wipe event lines instead.
    if (!live_ || !drawn_) return;
    // Moves up one line per port and clears to the end of the screen, so DrawView must keep to one
    // line per view.
    out_ << "\x1b[" << views_.size() << "F\x1b[J";
    drawn_ = false;
}

void FactoryTerminal::DrawView() {
    if (!live_) return;
    for (std::size_t i = 0; i < views_.size(); ++i) {
        const PortView& v = views_[i];
        std::string percent;
        if (v.phase == StationPhase::Writing && total_ > 0)
            percent = "  " + std::to_string(v.done * 100 / total_) + "%";
        out_ << "\x1b[2K" << labels_[i] << " " << StationStateText(v.phase, v.file) << percent
             << "  (完成 " << v.modulesDone << "，失败 " << v.modulesFailed << ")\n";
    }
    out_ << std::flush;
    drawn_ = true;
    lastDraw_ = std::chrono::steady_clock::now();
}

void FactoryTerminal::PrintSummary(const std::vector<StationTally>& tallies) {
    std::lock_guard lock(mutex_);
    EraseView();
    // Must follow EraseView, which does nothing once live_ is false. Later events then print as
    // plain lines.
    live_ = false;
    // At least as wide as the heading "port".
    std::size_t width = 4;
    for (const std::string& label : labels_)
        width = std::max(width, label.size());
    char line[256];
    std::snprintf(line, sizeof line, "%-*s %6s %6s %7s\n", static_cast<int>(width), "port", "done",
                  "failed", "stopped");
    out_ << line;
    for (std::size_t i = 0; i < tallies.size(); ++i) {
        // Unverified modules are added to the failed column: 1 failed and 2 unverified show as 3.
        std::snprintf(line, sizeof line, "%-*s %6d %6d %7d\n", static_cast<int>(width),
                      labels_[i].c_str(), tallies[i].done,
                      tallies[i].failed + tallies[i].unverified, tallies[i].stopped);
        out_ << line;
    }
    out_ << std::flush;
}

}  // namespace pellrun::cli
