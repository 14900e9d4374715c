// Several ports on a terminal: one line per event, prefixed with its port ("[ttyUSB1] 03-door.wav
// 100%"); on a terminal also a compact live view, one line per port, kept below the events.
#pragma once

#include "cli/cli_options.h"

#include <chrono>
#include <cstdint>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "core/download/folder_listing.h"
#include "core/download/station.h"

namespace pellrun::cli {

class FactoryTerminal : public StationObserver {
  public:
    // `labels` name the ports as the operator reads them; every line goes to `out` (stdout, or
    // stderr when stdout carries JSON events); `live`: draw the live view (`out` is a terminal).
    FactoryTerminal(std::vector<std::string> labels, std::vector<ListedFile> files,
                    std::ostream& out, bool live);

    void PhaseChanged(int station, StationPhase phase) override;
    void RowStarted(int station, int row) override;
    void RowProgress(int station, int row, std::uint64_t done, std::uint64_t total) override;
    void ModuleEnded(int station, const ModuleEnd& end) override;
    void Exchange(int station, ExchangeEvent event) override;
    void PortFailed(int station, const LinkResult& failure) override;
    void HandshakeRefused(int station) override;
    void FolderChanged(int station) override;
    void DeviceIdRefused(int station, const std::string& text) override;

    // The worst exit code of every module and port failure seen.
    int ExitCode();

    // Takes the live view away and prints the table of modules done, failed and stopped.
    void PrintSummary(const std::vector<StationTally>& tallies);

  private:
    struct PortView {
        StationPhase phase = StationPhase::Connecting;
        std::string file;
        std::uint64_t done = 0;  // bytes of the whole folder written in this pass
        int modulesDone = 0;
        int modulesFailed = 0;
    };

    void Event(int station, const std::string& text);
    void Redraw(bool now);  // under mutex_
    void EraseView();       // under mutex_
    void DrawView();        // under mutex_

    std::vector<std::string> labels_;
    std::vector<ListedFile> files_;
    std::vector<std::uint64_t> rowStart_;  // bytes of the rows before each row
    std::uint64_t total_ = 0;
    std::vector<PortView> views_;
    int exitCode_ = 0;
    std::ostream& out_;
    bool live_;
    bool drawn_ = false;
    std::chrono::steady_clock::time_point lastDraw_{};
    std::mutex mutex_;
};

// "[ttyUSB1]" for "/dev/ttyUSB1", "[COM3]" for "COM3", "[工位3]" for a port labelled so.
std::string PortLabel(const CliOptions& options, const std::string& port);

}  // namespace pellrun::cli
