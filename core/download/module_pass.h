// One pass over one module that has answered: the configuration restored, the file table and
// every recording written, the module read back and repaired until it holds, and how it ended.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/download/download_job.h"
#include "core/download/flash_reader.h"
#include "core/download/layout_plan.h"
#include "core/download/pass_read_plan.h"
#include "core/download/pass_writer.h"
#include "core/download/station_events.h"
#include "core/download/verification.h"

namespace pellrun {

class SerialPort;
class SectorRepair;

// The flags the station shares with its pass; the pass only reads them.
struct PassFlags {
    const std::atomic<int>& stop;
    const std::atomic<int>& preview;
    std::atomic<int>& previewPlaying;
};

// Repair rounds after the first read-back, while each leaves fewer differing bytes.
inline constexpr int kMaxRepairRounds = 3;
// A line that garbles more than one byte in this many is beyond what repairs can mend.
inline constexpr int kMendableOneIn = 4000;

class ModulePass {
  public:
    // `noHandshake`: the module's answers were not read before the pass; it is still read back,
    // and a module that does not answer ends unverified.
    ModulePass(SerialPort& port, const DownloadJob& job, const LayoutPlan& plan, bool noHandshake,
               PassFlags flags, StationObserver& observer, int station);

    // The caller holds the port's exchange lock and has had the handshake answered.
    ModuleEnd Run(int module);

  private:
    std::optional<std::vector<std::uint8_t>> ReadConfigCopies();
    FlashReadResult ReadConfigSector(const std::vector<std::uint8_t>* expected = nullptr);
    LinkResult PrepareDownload();
    ModuleEnd WritePass(PassWriter& writer);
    PassWrite DownloadRecording(PassWriter& writer, int n);
    void WaitForPreview();
    // What reading the module back found, round after round.
    struct Checked {
        VerifyResult result;
        VerifyMode mode = VerifyMode::Off;  // how it was last read back
        int repairs = 0;                    // repair rounds that ran
        bool unanswered = false;    // a module not handshaken gave no answer: sent, never checked
        bool beyondRepair = false;  // the line garbles more than repairs mend
        PassWrite mendFailed;       // a repair that could not write, or a stop
    };
    ModuleEnd VerifyPass(PassWriter& writer, ModuleEnd done);
    Checked ReadBackAndConfirm(SectorRepair& repair);
    void MendRounds(SectorRepair& repair, Checked& checked);
    ModuleEnd DecideEnd(const Checked& checked, ModuleEnd done) const;
    ModuleEnd DifferenceFailure(FailureKind kind, const Checked& checked) const;
    VerifyResult ReadBack(VerifyMode mode, int* retries);
    double LineErrorRate(const Comparison& confirmed, VerifyMode mode) const;
    bool LineBeyondRepair(const Comparison& confirmed, double rate) const;
    ModuleEnd CheckConfigSector(const std::vector<std::uint8_t>& before, ModuleEnd done);
    std::vector<std::uint8_t> ConfigSectorAfterPreparation(
        const std::vector<std::uint8_t>& before) const;
    bool Stopped() const { return flags_.stop.load() == 1; }

    ModuleEnd Failure(FailureKind kind) const;
    ModuleEnd LinkFailure(const LinkResult& link) const;
    ModuleEnd FileFailure(const std::string& file, const std::string& reason) const;
    ModuleEnd StoppedEnd() const;

    SerialPort& port_;
    const DownloadJob& job_;
    const LayoutPlan& plan_;
    bool noHandshake_;
    PassFlags flags_;
    StationObserver& observer_;
    int station_;
    int module_ = 0;
    std::uint64_t bytesWritten_ = 0;
    std::optional<double> lineErrorRate_;  // from the first read-back, once it was read
};

}  // namespace pellrun
