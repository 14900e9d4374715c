// A download's events for a line controller (download --json): one JSON object a line, nothing
// else on that stream. Every event names its port; the last line is the summary. The human
// front it forwards every event to writes elsewhere (stderr). The keys are a stable interface,
// listed in the README: add keys, never rename or drop one.
#pragma once

#include <cstdint>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "core/download/folder_listing.h"
#include "core/download/station.h"

namespace pellrun::cli {

struct EventPort {
    std::string port;    // as the operator gave it, as the production record keeps it
    std::string socket;  // its label on the bench; empty when it has none
};

class JsonEventsFront : public ForwardingObserver {
  public:
    // `ports` by station index; `files`: the job's rows.
    JsonEventsFront(std::vector<EventPort> ports, std::vector<ListedFile> files, std::ostream& out);

    // The front that also sees every event and answers the station's questions; until it is
    // set, nothing is asked and the answers are the defaults.
    void Forward(StationObserver& human) { ForwardTo(human); }

    void PhaseChanged(int station, StationPhase phase) override;
    void ModuleStarted(int station, int module) override;
    void ModuleEstimated(int station, const ModuleEstimate& estimate) override;
    void RowProgress(int station, int row, std::uint64_t done, std::uint64_t total) override;
    void VerifyProgress(int station, std::uint64_t done, std::uint64_t total) override;
    void ModuleEnded(int station, const ModuleEnd& end) override;
    void Exchange(int station, ExchangeEvent event) override;
    void PortFailed(int station, const LinkResult& failure) override;
    void HandshakeRefused(int station) override;
    void FolderChanged(int station) override;
    void DeviceIdRefused(int station, const std::string& text) override;

    // The last line: each port's modules (tallies by station index; a port without one counts
    // nothing) and the command's exit code.
    void Summary(const std::vector<StationTally>& tallies, int exitCode);

  private:
    struct PortState {
        int module = 0;
        std::string phase;  // last phase written; empty: none yet
        int row = -1;       // the row and whole percent of the last progress written
        int percent = -1;
        int verifyPercent = -1;  // whole percent of the last verify_progress written
    };

    // "{"event":"<event>","time":"...","port":"...","socket":...", without its closing brace.
    std::string Begin(const char* event, int station) const;
    void Write(const std::string& object);  // under mutex_

    std::vector<EventPort> ports_;
    std::vector<ListedFile> files_;
    std::ostream& out_;
    std::vector<PortState> states_;
    std::mutex mutex_;
};

// The phase's name in the events: "connecting", "no_module", "writing", "verifying",
// "repairing", "awaiting_module".
const char* PhaseName(StationPhase phase);

}  // namespace pellrun::cli
