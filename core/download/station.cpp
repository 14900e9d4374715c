#include "core/download/station.h"

#include <chrono>

#include "core/download/file_table.h"
#include "core/download/flash_image.h"
#include "core/download/flash_reader.h"
#include "core/download/module_pass.h"
#include "core/download/verification.h"
#include "core/link/handshake.h"
#include "core/link/module_commands.h"

namespace pellrun {

namespace {

using Clock = std::chrono::steady_clock;

bool Elapsed(Clock::time_point since, int seconds) {
    return seconds > 0 && Clock::now() - since >= std::chrono::seconds(seconds);
}

// The file table's bytes: the header and every row's entry, both written twice.
std::uint32_t FolderTableLength(const LayoutPlan& plan) {
    return kTableHeaderBytes + kTableEntryBytes * static_cast<std::uint32_t>(plan.rows.size());
}

}  // namespace

DownloadPreflight PreflightDownload(const std::vector<ListedFile>& files, bool skipRefused) {
    DownloadPreflight preflight;
    preflight.plan = PlanLayout(files);
    preflight.refusal = CheckPlan(preflight.plan, skipRefused);
    preflight.text = PlanRefusalText(preflight.plan, preflight.refusal);
    return preflight;
}

Station::Station(StationObserver& observer, int index) : observer_(&observer), index_(index) {}

bool Station::SetObserver(StationObserver& observer) {
    if (state_.load() != EngineState::Idle) return false;
    observer_ = &observer;
    return true;
}

Station::~Station() {
    stop_.store(1);
    if (worker_.joinable()) worker_.join();
}

bool Station::Start(const DownloadJob& job, const StationOptions& options, bool preview) {
    EngineState idle = EngineState::Idle;
    if (state_.load() == EngineState::Stopping) return false;
    if (state_.load() == EngineState::Running) {
        preview_.store(preview ? 1 : 0);
        stop_.store(0);
        return false;
    }
    // Nothing is sent for a job its plan refuses; the fronts ask or refuse before this.
    RunContent content = job.content ? job.content : ReadRunContent(job.files);
    if (CheckPlan(*content, job.skipRefused) != PlanRefusal::None) return false;
    if (!state_.compare_exchange_strong(idle, EngineState::Running)) return false;
    // The worker has set Idle as its last step, so joining here never waits long, and a
    // std::thread is never assigned over one that was not joined.
    if (worker_.joinable()) worker_.join();
    content_ = std::move(content);
    attempted_.reset();
    if (job.portPath != eraseTimePort_) eraseTime_ = {};
    eraseTimePort_ = job.portPath;
    preview_.store(preview ? 1 : 0);
    stop_.store(0);
    {
        std::lock_guard lock(tallyMutex_);
        tally_ = {};
    }
    worker_ = std::thread(&Station::Run, this, job, options);
    return true;
}

void Station::StopDownloadThread(const std::function<void()>& whileWaiting) {
    EngineState running = EngineState::Running;
    if (!state_.compare_exchange_strong(running, EngineState::Stopping) &&
        running == EngineState::Idle) {
        if (worker_.joinable()) worker_.join();
        return;
    }
    stop_.store(1);
    while (state_.load() != EngineState::Idle) {
        whileWaiting();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (worker_.joinable()) worker_.join();
}

void Station::Wait() {
    if (worker_.joinable()) worker_.join();
}

StationTally Station::Tally() const {
    std::lock_guard lock(tallyMutex_);
    return tally_;
}

void Station::Count(const ModuleEnd& end) {
    std::lock_guard lock(tallyMutex_);
    switch (end.outcome) {
        case ModuleOutcome::Done:
            ++tally_.done;
            break;
        case ModuleOutcome::Failed:
            ++tally_.failed;
            break;
        case ModuleOutcome::Stopped:
            ++tally_.stopped;
            break;
        case ModuleOutcome::Unverified:
            ++tally_.unverified;
            break;
    }
}

bool Station::PauseUnlessStopped(int ms) {
    return port_.PauseUnlessStopped(ms, stop_);
}

void Station::Run(DownloadJob job, StationOptions options) {
    int module = 0;
    while (stop_.load() != 1) {
        observer_->PhaseChanged(index_, StationPhase::Connecting);
        auto exchange = port_.LockExchange();
        const Await awaited = AwaitModule(job, options, module);
        if (awaited != Await::Answered) {
            std::lock_guard lock(tallyMutex_);
            tally_.noModule = awaited == Await::GaveUp;
            tally_.portFailed = awaited == Await::PortFailed;
            break;
        }
        // Every module of a run gets the content read when it started, or none.
        if (module > 0 && FolderChanged(*content_, job.folder)) {
            {
                std::lock_guard lock(tallyMutex_);
                tally_.folderChanged = true;
            }
            observer_->FolderChanged(index_);
            break;
        }
        std::optional<DownloadJob> withId;
        if (options.deviceIds != nullptr) {
            withId = WithDeviceId(job, *options.deviceIds);
            if (!withId) {
                exchange.unlock();
                break;
            }
        }
        ++module;
        observer_->ModuleStarted(index_, module);
        observer_->ModuleEstimated(
            index_, {module, content_->EstimateSeconds(job.baud, eraseTime_.ms), eraseTime_});
        ModulePass pass(port_, withId ? *withId : job, *content_, answeredWithoutHandshake_,
                        {stop_, preview_, previewPlaying_}, *observer_, index_);
        ModuleEnd end = pass.Run(module);
        if (withId) {
            end.deviceId = DeviceIdOf(*withId);
            options.deviceIds->Settle(index_, *end.deviceId, end.outcome == ModuleOutcome::Done);
        }
        LetGo(end, options);
        exchange.unlock();
        eraseTime_ = EraseTimeAfter(eraseTime_, end.eraseMs);
        Count(end);
        observer_->ModuleEnded(index_, end);

        if (end.outcome == ModuleOutcome::Stopped) break;
        if (options.modules > 0 && module >= options.modules) break;
        if (end.outcome == ModuleOutcome::Failed) {
            if (options.exchange == ExchangePolicy::HandsFree) continue;
            break;
        }
        if (options.exchange == ExchangePolicy::AskOperator) {
            if (!observer_->ContinueWithNextModule(index_, Tally().done)) break;
        } else {
            observer_->PhaseChanged(index_, StationPhase::AwaitingNextModule);
        }
    }
    observer_->Finished(index_);
    state_.store(EngineState::Idle);
}

// The job with the next module's device ID in its configuration frame; none, with the station's
// refusal reported, when no ID can be taken.
std::optional<DownloadJob> Station::WithDeviceId(const DownloadJob& job, DeviceIdSource& ids) {
    const DeviceIdDraw draw = ids.Take(index_);
    if (!draw.id) {
        {
            std::lock_guard lock(tallyMutex_);
            tally_.noDeviceId = true;
        }
        observer_->DeviceIdRefused(index_, draw.refusal);
        return std::nullopt;
    }
    DownloadJob withId = job;
    withId.configFrame = FrameWithDeviceId(job.configFrame.value_or(ConfigFrame{}), *draw.id);
    return withId;
}

int Station::DeviceIdOf(const DownloadJob& job) {
    return (*job.configFrame)[8 + 2];
}

// The module the next pass writes. The first one is written as it answers, except hands-free;
// every next one is told from the last by its content, unless no answer can be read
// (no-handshake): then the operator's 继续下载 is all there is to go by.
Station::Await Station::AwaitModule(const DownloadJob& job, const StationOptions& options,
                                    int modulesBegun) {
    switch (options.exchange) {
        case ExchangePolicy::HandsFree:
            return AwaitNewModule(job, options);
        case ExchangePolicy::AwaitExchange:
            if (modulesBegun == 0) return WaitForAnswer(job, options);
            return AwaitNewModule(job, options);
        case ExchangePolicy::AskOperator:
            break;
    }
    if (modulesBegun == 0 || job.noHandshake) return WaitForAnswer(job, options);
    if (!OpenPort(job, true)) return Await::PortFailed;  // every pass reopens the port
    return AwaitNewModule(job, options);
}

// Reopens the port and repeats the handshake, 2 s apart, until a module answers, a stop, or
// the time given to wait has passed.
Station::Await Station::WaitForAnswer(const DownloadJob& job, const StationOptions& options) {
    const Clock::time_point since = Clock::now();
    for (;;) {
        if (!OpenPort(job, true)) return Await::PortFailed;
        const int answered = Probe(job.noHandshake);
        if (answered == 1) return Await::Answered;
        if (stop_.load() == 1) return Await::Stopped;  // the stop ended the handshake
        observer_->PhaseChanged(index_, StationPhase::WaitingForModule);
        if (Elapsed(since, options.waitSeconds)) return Await::GaveUp;
        if (!PauseUnlessStopped(options.retryPauseMs)) return Await::Stopped;
    }
}

// Probes until a module answers that was not attempted on this port and does not hold this
// folder. The module last attempted is known by the table it held when it was let go, until the
// port is found without a module: one done is left alone, one failed is not written again. A
// module that appears with the folder's table is read back in full before it is called done.
// After 继续下载 one that holds the folder is written again only when the operator asks.
Station::Await Station::AwaitNewModule(const DownloadJob& job, const StationOptions& options) {
    const Clock::time_point since = Clock::now();
    bool waitingShown = false;
    bool heldSeen = false;  // the attached module holds the folder and was left alone
    for (;;) {
        if (stop_.load() == 1) return Await::Stopped;
        if (!port_.IsOpen() && !OpenPort(job, true)) {
            if (Elapsed(since, options.waitSeconds)) return Await::GaveUp;
            if (!PauseUnlessStopped(options.retryPauseMs)) return Await::Stopped;
            continue;
        }
        const int answered = Probe(false);
        if (stop_.load() == 1) return Await::Stopped;  // the stop ended the handshake
        if (answered != 1) {
            attempted_.reset();
            heldSeen = false;
            if (!waitingShown) observer_->PhaseChanged(index_, StationPhase::WaitingForModule);
            waitingShown = true;
        } else if (const std::optional<std::vector<std::uint8_t>> table = ReadTable()) {
            const bool sameModule = attempted_ && *attempted_ == *table;
            bool held = sameModule && *table == FolderTable();
            if (!sameModule && *table != FolderTable()) {
                observer_->Exchange(index_, ExchangeEvent::NewModule);
                return Await::Answered;
            }
            if (!sameModule) {
                const std::optional<bool> holds = HoldsFolder();
                if (holds == false) {
                    observer_->Exchange(index_, ExchangeEvent::NewModule);
                    return Await::Answered;
                }
                if (holds == true) {
                    observer_->Exchange(index_, ExchangeEvent::AlreadyHoldsFolder);
                    attempted_ = *table;
                    held = true;
                }
            }
            // Asked once per module left in place: a "no" waits for the exchange.
            if (held && !heldSeen) {
                heldSeen = true;
                if (RewriteHeld(options)) {
                    if (stop_.load() == 1) return Await::Stopped;
                    return Await::Answered;
                }
            }
        }
        if (Elapsed(since, options.waitSeconds)) return Await::GaveUp;
        if (!PauseUnlessStopped(options.probePauseMs)) return Await::Stopped;
    }
}

// Whether the operator wants the module that holds the folder written again; only under
// AskOperator with HeldModulePolicy::Ask. Otherwise, and after a "no", the bench is told to
// exchange it.
bool Station::RewriteHeld(const StationOptions& options) {
    if (options.exchange != ExchangePolicy::AskOperator) return false;
    if (options.heldModule == HeldModulePolicy::Ask &&
        observer_->RewriteModuleHoldingFolder(index_))
        return true;
    observer_->PhaseChanged(index_, StationPhase::AwaitingNextModule);
    return false;
}

bool Station::OpenPort(const DownloadJob& job, bool reportFailure) {
    port_.CloseComPort();
    const LinkResult opened = port_.OpenComPort(job.portPath, job.baud);
    if (opened) {
        lastPortFailure_ = {};
        return true;
    }
    // While awaiting a module, one report per distinct reason.
    const bool repeated =
        lastPortFailure_.error == opened.error && lastPortFailure_.osMessage == opened.osMessage;
    lastPortFailure_ = opened;
    if (reportFailure && !repeated) observer_->PortFailed(index_, opened);
    return false;
}

int Station::Probe(bool noHandshake) {
    answeredWithoutHandshake_ = noHandshake;
    const HandshakeResult handshake = Handshake(port_, noHandshake, &stop_);
    if (handshake.refused) observer_->HandshakeRefused(index_);
    // A line that takes no frame is reported here; one that fails a read is found by the reopen.
    if (!handshake.sent && handshake.link.error != LinkError::Stopped) {
        observer_->PortFailed(index_, handshake.link);
        port_.CloseComPort();
    }
    return handshake.answered;
}

// The file table as the attached module holds it; none when it could not be read.
std::optional<std::vector<std::uint8_t>> Station::ReadTable() {
    port_.PurgeInput();
    FlashReadOptions options;
    options.stop = &stop_;
    FlashReadResult read =
        ReadFlash(port_, kFileTableAddress, FolderTableLength(*content_), options);
    if (!read.link.ok()) return std::nullopt;
    return std::move(read.bytes);
}

std::vector<std::uint8_t> Station::FolderTable() const {
    return BuildFlashRange(*content_, {kFileTableAddress, FolderTableLength(*content_)}).bytes;
}

// Whether the attached module holds this folder byte for byte: the read-back of a full
// verification. Nothing when the module could not be read.
std::optional<bool> Station::HoldsFolder() {
    observer_->PhaseChanged(index_, StationPhase::Verifying);
    port_.PurgeInput();
    FlashReadOptions options;
    options.stop = &stop_;
    options.progress = [this](std::uint32_t done, std::uint32_t total) {
        observer_->VerifyProgress(index_, done, total);
    };
    const VerifyResult result = VerifyModule(port_, *content_, VerifyMode::Full, options);
    if (!result.link.ok() || !result.fileError.empty()) return std::nullopt;
    return !result.comparison.differs;
}

// What the station remembers of a module as it lets it go, so that the next module awaited is
// another one. Hands-free, a failed module has its table erased first: it must never pass for
// one that holds the folder. A module that no longer answered has gone: what answers next is new.
void Station::LetGo(ModuleEnd& end, const StationOptions& options) {
    attempted_.reset();
    if (end.outcome == ModuleOutcome::Done) attempted_ = FolderTable();
    if (end.outcome != ModuleOutcome::Failed || end.failure == FailureKind::ModuleGone) return;
    if (options.exchange == ExchangePolicy::HandsFree) {
        end.tableErased = EraseTable().ok() && TableErased();
    }
    attempted_ = ReadTable();
}

bool Station::TableErased() {
    port_.PurgeInput();
    const FlashReadResult read = ReadFlash(port_, kFileTableAddress, kTableHeaderBytes);
    if (!read.link.ok()) return false;
    for (const std::uint8_t byte : read.bytes)
        if (byte != 0xFF) return false;
    return true;
}

// Erases the file table's sector, so the module plays nothing half-written and is never taken
// for one that holds the folder.
LinkResult Station::EraseTable() {
    PELLRUN_TRY(EnterProgramMode(port_, 50));
    PELLRUN_TRY(EraseSector(port_, kFileTableAddress, kPassEraseWait));
    return port_.DrainOutput();
}

}  // namespace pellrun
