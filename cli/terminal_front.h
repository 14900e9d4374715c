// One port's download on a terminal: progress lines, each module's final line and the question
// between modules on `out` (stdout, or stderr when stdout carries JSON events), operator
// messages on stderr; between modules the operator answers on the terminal, or the station
// awaits the exchange.
#pragma once

#include <atomic>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "cli/terminal.h"
#include "core/download/folder_listing.h"
#include "core/download/station.h"

namespace pellrun::cli {

class TerminalFront : public StationObserver {
  public:
    // `files`: the job's rows; `noHandshakeChosen`: the operator asked for no answers to be read;
    // `interactive`: `out` is a terminal, so each row's progress is redrawn in place.
    TerminalFront(std::vector<ListedFile> files, bool noHandshakeChosen, std::ostream& out,
                  bool interactive);
    void Attach(Station* station) { station_ = station; }

    void PhaseChanged(int station, StationPhase phase) override;
    void RowProgress(int station, int row, std::uint64_t done, std::uint64_t total) override;
    void VerifyProgress(int station, std::uint64_t done, std::uint64_t total) override;
    void RowEnded(int station, int row) override;
    void ModuleEnded(int station, const ModuleEnd& end) override;
    void Exchange(int station, ExchangeEvent event) override;
    void PortFailed(int station, const LinkResult& failure) override;
    void HandshakeRefused(int station) override;
    void FolderChanged(int station) override;
    void DeviceIdRefused(int station, const std::string& text) override;
    bool ContinueWithNextModule(int station, int modulesDone) override;
    bool RewriteModuleHoldingFolder(int station) override;
    bool PlayPreview(int station, const std::filesystem::path& path) override;
    void ClosePreview(int station) override;

    // Ends a preview still playing and waits for its player.
    void StopPreview();

    // The worst exit code of every module begun; 1 when none was done and nothing else failed.
    int ExitCode() const;
    // Whether a module was reported stopped (it was being written when the stop came).
    bool ReportedStop() const { return reportedStop_.load(); }

  private:
    bool AskToContinue();
    // Writes the question and reads a yes.
    bool AskYes(const char* question);

    std::vector<ListedFile> files_;
    std::vector<std::string> progress_;  // what each row showed last; empty: not begun
    std::vector<bool> finished_;         // the row was written to its end
    bool noHandshakeChosen_;
    std::ostream& out_;
    bool interactive_;
    Station* station_ = nullptr;
    StationPhase reading_ = StationPhase::Verifying;  // which read-back the percentage counts
    std::atomic<int> exitCode_{0};
    std::atomic<int> modulesDone_{0};
    PreviewPlayer preview_;
    std::atomic<bool> reportedStop_{false};
};

}  // namespace pellrun::cli
