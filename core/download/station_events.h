// What a station tells its front: plain values, never operator text. Each front turns them into
// its own words in one place.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "core/download/layout_plan.h"
#include "core/download/verify_mode.h"
#include "core/link/link_result.h"

namespace pellrun {

enum class StationPhase {
    Connecting,          // a pass begins: the port is (re)opened and every row starts again
    WaitingForModule,    // the handshake found no module yet
    Writing,             // the table and the recordings are being written
    Verifying,           // the module is being read back
    Repairing,           // differing sectors are being written again
    Rechecking,          // the module is read back again after a repair round
    AwaitingNextModule,  // the module is done: the bench must exchange it
};

// Something that happened while awaiting a module, worth a line of its own.
enum class ExchangeEvent {
    NewModule,           // a module answered that does not hold this folder
    AlreadyHoldsFolder,  // a module answered that holds this folder already: left alone
};

enum class ModuleOutcome {
    Done,        // written, and read back as the operator chose
    Failed,      // see ModuleEnd::failure
    Stopped,     // the operator stopped it before it was done
    Unverified,  // sent, but the module gave no answer to read it back (no-handshake)
};

enum class FailureKind {
    None,
    Link,             // a write or a read did not reach the module (ModuleEnd::link says why)
    File,             // a recording could not be read (ModuleEnd::file, fileError)
    Verification,     // the module differs from the folder after every repair round
    SettingsDamaged,  // the pass changed the module's configuration and it could not be restored
    ModuleGone,       // an erase got no answer and the module answered nothing after it: pulled
    LineErrors,       // the line garbles more than repairs can mend (ModuleEnd::lineErrorRate)
};

struct ModuleEnd {
    int module = 0;  // 1 for the first module this station has begun
    ModuleOutcome outcome = ModuleOutcome::Stopped;
    FailureKind failure = FailureKind::None;
    VerifyMode verified = VerifyMode::Off;         // how the module was read back
    int repairs = 0;                               // repair rounds that ran
    std::optional<std::uint32_t> firstDifference;  // verification: the lowest differing address
    std::optional<std::uint32_t> unreadAddress;    // link: the read that got no answer
    int recording = 0;         // the recording (1-based number) that address or failure belongs to
    std::string file;          // its name, "文件表" for the table, empty otherwise
    std::string fileError;     // a file that could not be read: the OS's reason
    LinkResult link;           // a link failure, with the OS's reason
    bool tableErased = false;  // a failed module's table was erased before it was let go
    // Bytes that differed in two readings, per byte of the module's first read-back: how often
    // the line garbles what is written. None when the module was not read back.
    std::optional<double> lineErrorRate;
    double seconds = 0;
    std::uint64_t bytesWritten = 0;  // audio and table bytes sent
    // The typical time this module's flash took for a sector erase, as its answers in the pass
    // showed it (PassWriter::TypicalEraseMs); none when no erase was answered.
    std::optional<int> eraseMs;
    std::optional<int> deviceId;  // the ID written into its configuration block
    // The id the production record lists this module's attempt under, once its end is saved
    // there; none without a record or when the attempt could not be saved.
    std::optional<std::int64_t> recordId;
};

// How long a module's writing is expected to take (LayoutPlan::EstimateSeconds at the port's
// rate), and the erase time counted: the typical figure for a port's first module, the one the
// last module that answered its erases showed for every next one.
struct ModuleEstimate {
    int module = 0;
    double seconds = 0;
    EraseTime erase;
};

// "done", "failed", "stopped", "unverified": the words of the production record and of the
// command line's JSON events.
const char* ModuleOutcomeName(ModuleOutcome outcome);

// "link", "file", "verification", "settings_damaged", "module_gone", "line_errors"; null for
// FailureKind::None.
const char* FailureKindName(FailureKind failure);

// A line error rate as "one byte in N", N to two significant digits (0.00098 gives 1000); 0 for
// a rate of 0.
long LineErrorOneIn(double rate);

// Why a module did not end done, for people reading the record or a line's log, with the OS's
// reason ("differs from the folder at 0x0014FF", "no answer to the read at 0x002000: ..."); empty
// for a done module.
std::string ModuleEndError(const ModuleEnd& end);

// The recording a module's failure belongs to: the file of the first difference or the file that
// could not be read ("文件表" for the table); empty otherwise.
std::string ModuleEndFile(const ModuleEnd& end);

// A station's observer. Called on the station's thread; a front marshals to its own. The calls
// that return an answer block the station until the front has one.
class StationObserver {
  public:
    virtual ~StationObserver() = default;

    virtual void PhaseChanged(int station, StationPhase phase) {
        (void)station;
        (void)phase;
    }
    // A module answered and its pass begins.
    virtual void ModuleStarted(int station, int module) {
        (void)station;
        (void)module;
    }
    // Just after ModuleStarted: what the module's writing is estimated to take.
    virtual void ModuleEstimated(int station, const ModuleEstimate& estimate) {
        (void)station;
        (void)estimate;
    }
    virtual void RowStarted(int station, int row) {
        (void)station;
        (void)row;
    }
    // Bytes of the row's audio written so far; done == total when the row is written.
    virtual void RowProgress(int station, int row, std::uint64_t done, std::uint64_t total) {
        (void)station;
        (void)row;
        (void)done;
        (void)total;
    }
    // Bytes of the module read back so far while it is verified or rechecked after a repair
    // round: each read-back counts from 0 to its total once (a repair's own reads not counted).
    virtual void VerifyProgress(int station, std::uint64_t done, std::uint64_t total) {
        (void)station;
        (void)done;
        (void)total;
    }
    virtual void RowEnded(int station, int row) {
        (void)station;
        (void)row;
    }
    virtual void ModuleEnded(int station, const ModuleEnd& end) {
        (void)station;
        (void)end;
    }
    virtual void Exchange(int station, ExchangeEvent event) {
        (void)station;
        (void)event;
    }
    // The port could not be opened or written while no module was being written.
    virtual void PortFailed(int station, const LinkResult& failure) {
        (void)station;
        (void)failure;
    }
    // Something that is not a module answered the handshake.
    virtual void HandshakeRefused(int station) { (void)station; }
    // The folder no longer holds what the run writes: the run ends before the next module.
    virtual void FolderChanged(int station) { (void)station; }
    // A module answered but no device ID could be taken for it (`text`: why, in the operator's
    // words); nothing was written and the station ends.
    virtual void DeviceIdRefused(int station, const std::string& text) {
        (void)station;
        (void)text;
    }

    // The operator's answer after a done module: true to go on with the next one.
    virtual bool ContinueWithNextModule(int station, int modulesDone) {
        (void)station;
        (void)modulesDone;
        return false;
    }
    // After 继续下载 the module that answered holds this folder already (most often the one just
    // done, not exchanged): true to write it again, false to wait for another module.
    virtual bool RewriteModuleHoldingFolder(int station) {
        (void)station;
        return false;
    }
    // Starts playing the recording on the PC; false when it cannot. The front calls
    // Station::PreviewEnded when the playback has finished.
    virtual bool PlayPreview(int station, const std::filesystem::path& path) {
        (void)station;
        (void)path;
        return false;
    }
    virtual void ClosePreview(int station) { (void)station; }
    // The station's worker is about to end: nothing more comes from it.
    virtual void Finished(int station) { (void)station; }
};

// Passes every event and question on to the next observer. A front that adds to some events
// overrides those and calls this class's for the rest of the way.
class ForwardingObserver : public StationObserver {
  public:
    explicit ForwardingObserver(StationObserver& next) : next_(&next) {}

    void PhaseChanged(int station, StationPhase phase) override {
        next_->PhaseChanged(station, phase);
    }
    void ModuleStarted(int station, int module) override { next_->ModuleStarted(station, module); }
    void ModuleEstimated(int station, const ModuleEstimate& estimate) override {
        next_->ModuleEstimated(station, estimate);
    }
    void RowStarted(int station, int row) override { next_->RowStarted(station, row); }
    void RowProgress(int station, int row, std::uint64_t done, std::uint64_t total) override {
        next_->RowProgress(station, row, done, total);
    }
    void VerifyProgress(int station, std::uint64_t done, std::uint64_t total) override {
        next_->VerifyProgress(station, done, total);
    }
    void RowEnded(int station, int row) override { next_->RowEnded(station, row); }
    void ModuleEnded(int station, const ModuleEnd& end) override {
        next_->ModuleEnded(station, end);
    }
    void Exchange(int station, ExchangeEvent event) override { next_->Exchange(station, event); }
    void PortFailed(int station, const LinkResult& failure) override {
        next_->PortFailed(station, failure);
    }
    void HandshakeRefused(int station) override { next_->HandshakeRefused(station); }
    void FolderChanged(int station) override { next_->FolderChanged(station); }
    void DeviceIdRefused(int station, const std::string& text) override {
        next_->DeviceIdRefused(station, text);
    }
    bool ContinueWithNextModule(int station, int modulesDone) override {
        return next_->ContinueWithNextModule(station, modulesDone);
    }
    bool RewriteModuleHoldingFolder(int station) override {
        return next_->RewriteModuleHoldingFolder(station);
    }
    bool PlayPreview(int station, const std::filesystem::path& path) override {
        return next_->PlayPreview(station, path);
    }
    void ClosePreview(int station) override { next_->ClosePreview(station); }
    void Finished(int station) override { next_->Finished(station); }

  protected:
    void ForwardTo(StationObserver& next) { next_ = &next; }

  private:
    StationObserver* next_;
};

}  // namespace pellrun
