/*
 * Gives every port its own thread, which loads modules one after another until the quota is met, a
 * module ends the port or a stop is seen. RunPort loops over LoadOne, which hands the module to
 * the PortWork and books the outcome in the port's status. Threads share those statuses, so Update
 * changes them under the mutex and then tells the listener, while Event only passes a text line
 * on. The destructor requests a stop and joins the threads.
 */
#include "core/download/factory_run.h"

#include <algorithm>

namespace pellrun {

namespace {

int WorseExitCode(int a, int b) {
    // The larger code wins, so a later success never hides a failure: 4 then 0 stays 4, 4 then 5
    // becomes 5.
    return std::max(a, b);  // 0 < 3 < 4 < 5 < 128 + signal
}

}  // namespace

// Turns one port's progress calls into status changes or event lines; it lives on RunPort's stack
// and must not be kept beyond it.
class FactoryRun::Reporter : public PortProgress {
  public:
    Reporter(FactoryRun& run, int port) : run_(run), port_(port) {}

    void Writing(const std::string& file, std::uint64_t bytesDone,
                 std::uint64_t bytesTotal) override {
        run_.Update(port_, [&](PortStatus& s) {
            s.phase = PortPhase::Downloading;
            s.file = file;
            s.bytesDone = bytesDone;
            s.bytesTotal = bytesTotal;
        });
    }
    void FileWritten(const std::string& file) override { run_.Event(port_, file + " 100%"); }
    void WaitingForModule() override {
        run_.Update(port_, [](PortStatus& s) { s.phase = PortPhase::WaitingForModule; });
    }
    void Verifying() override {
        run_.Update(port_, [](PortStatus& s) { s.phase = PortPhase::Verifying; });
    }
    void Note(const std::string& text) override { run_.Event(port_, text); }

  private:
    FactoryRun& run_;
    int port_;
};

// The per-port vectors are sized from the member because the parameter is empty once moved, so
// ports_ must stay declared before them.
FactoryRun::FactoryRun(std::vector<std::unique_ptr<PortWork>> ports, FactoryOptions options,
                       FactoryListener& listener)
    : ports_(std::move(ports)),
      options_(options),
      listener_(listener),
      statuses_(ports_.size()),
      lastProbeFailure_(ports_.size()) {}

FactoryRun::~FactoryRun() {
    RequestStop();
    Wait();
}

void FactoryRun::Start() {
    stop_.store(0);
    // Set before any thread exists, because each thread subtracts one as it ends and the count
    // must already include it.
    running_.store(static_cast<int>(ports_.size()));
    for (int port = 0; port < PortCount(); ++port)
        threads_.emplace_back(&FactoryRun::RunPort, this, port);
}

void FactoryRun::Wait() {
    for (auto& thread : threads_)
        if (thread.joinable()) thread.join();
    threads_.clear();
}

std::vector<PortStatus> FactoryRun::Statuses() const {
    std::lock_guard lock(mutex_);
    return statuses_;
}

int FactoryRun::WorstExitCode() const {
    std::lock_guard lock(mutex_);
    int worst = 0;
    for (const PortStatus& status : statuses_)
        worst = WorseExitCode(worst, status.worstExitCode);
    return worst;
}

void FactoryRun::RunPort(int port) {
    Reporter reporter(*this, port);
    // Without the exchange, "until stopped" would write the same module over and over.
    const int modules = options_.modules == 0 && !options_.autoExchange ? 1 : options_.modules;
    // With the exchange on, a failed module counts as loaded too. For modules = 3, loaded runs 0,
    // 1, 2, and the round at 2 is the last, so the port ends without waiting for that module's
    // removal; 0 leaves the loop unbounded.
    for (int loaded = 0; modules == 0 || loaded < modules; ++loaded) {
        if (stop_.load() == 1 || !LoadOne(port, reporter)) break;
        const bool last = modules != 0 && loaded + 1 == modules;
        if (!options_.autoExchange || last) continue;
        Event(port, kWaitingForExchangeText);
        ModuleExchange exchange([&] { return Probe(port, false); }, stop_, options_.timing);
        if (!exchange.WaitForRemoval()) break;
    }
    ports_[port]->Close();
    // A port that ended while waiting, or before its first module, shows Stopped; any other phase
    // stays on the row as the last result.
    Update(port, [](PortStatus& s) {
        if (s.phase == PortPhase::WaitingForModule || s.phase == PortPhase::Idle)
            s.phase = PortPhase::Stopped;
        s.finished = true;
    });
    // Comes last, so that once Running turns false each port is closed and its finished status has
    // been delivered.
    running_.fetch_sub(1);
}

// One module: waits for it (with the exchange), loads it, counts how it ended.
bool FactoryRun::LoadOne(int port, Reporter& reporter) {
    if (options_.autoExchange) {
        Update(port, [](PortStatus& s) { s.phase = PortPhase::WaitingForModule; });
        ModuleExchange exchange([&] { return Probe(port, true); }, stop_, options_.timing);
        if (!exchange.WaitForModule()) return false;
        Event(port, kNewModuleText);
    }
    // Clears what the previous module left on the row; the counts of ended modules and the worst
    // code carry on across modules.
    Update(port, [](PortStatus& s) {
        s.phase = PortPhase::Downloading;
        s.file.clear();
        s.reason.clear();
        s.bytesDone = 0;
    });
    // Called without the mutex held, since the reporter's calls reach Update, which locks it, and
    // a std::mutex cannot be locked twice by one thread.
    const ModuleOutcome outcome = ports_[port]->LoadModule(reporter, stop_);
    Update(port, [&](PortStatus& s) {
        s.worstExitCode = WorseExitCode(s.worstExitCode, outcome.exitCode);
        switch (outcome.end) {
            case ModuleEnd::Done:
                s.phase = PortPhase::Done;
                ++s.done;
                break;
            case ModuleEnd::Failed:
                s.phase = PortPhase::Failed;
                s.reason = outcome.reason;
                ++s.failed;
                break;
            case ModuleEnd::Stopped:
                s.phase = PortPhase::Stopped;
                ++s.stopped;
                break;
        }
    });
    Event(port, ModuleEndText(outcome));
    // Without the exchange a failed module would only be written again: the port ends.
    if (outcome.end == ModuleEnd::Failed) return options_.autoExchange;
    return outcome.end == ModuleEnd::Done;
}

// One handshake. While waiting for a module, a port that cannot be used shows it on its row
// (once per distinct reason) and goes on waiting.
ProbeResult FactoryRun::Probe(int port, bool reportFailure) {
    std::string why;
    const ProbeResult result = ports_[port]->Probe(why);
    std::string& last = lastProbeFailure_[port];
    // The same reason on five probes in a row gives one event; if a silent or answered probe comes
    // between, the remembered reason is cleared and the next failure is reported again.
    if (result == ProbeResult::Failed && !why.empty() && why != last && reportFailure) {
        Event(port, why);
        Update(port, [&](PortStatus& s) {
            s.phase = PortPhase::Failed;
            s.reason = why;
            s.worstExitCode = WorseExitCode(s.worstExitCode, 4);
        });
    }
    if (result != ProbeResult::Failed && !last.empty() && reportFailure)
        Update(port, [](PortStatus& s) { s.phase = PortPhase::WaitingForModule; });
    last = result == ProbeResult::Failed ? why : std::string();
    return result;
}

void FactoryRun::Update(int port, const std::function<void(PortStatus&)>& change) {
    PortStatus copy;
    {
        std::lock_guard lock(mutex_);
        change(statuses_[port]);
        copy = statuses_[port];
    }
    // The listener gets a copy after the lock is released, so it may call Statuses without
    // deadlock, and a slow one does not block other ports' updates.
    listener_.PortChanged(port, copy);
}

void FactoryRun::Event(int port, const std::string& text) {
    listener_.PortEvent(port, text);
}

// A module read back in Quick mode and mended gives "完成（快速校验，已修复一次）".
std::string ModuleEndText(const ModuleOutcome& outcome) {
    switch (outcome.end) {
        case ModuleEnd::Done: {
            const char* how = outcome.verified == VerifyMode::Full    ? "完整校验"
                              : outcome.verified == VerifyMode::Quick ? "快速校验"
                                                                      : "未校验";
            return std::string("完成（") + how + (outcome.repaired ? "，已修复一次" : "") + "）";
        }
        case ModuleEnd::Failed:
            return "失败：" + outcome.reason +
                   (outcome.file.empty() ? "" : "（" + outcome.file + "）");
        case ModuleEnd::Stopped:
            break;
    }
    return "已停止，本模块未完成";
}

std::string PortStateText(const PortStatus& status) {
    switch (status.phase) {
        case PortPhase::Idle:
            return "";
        case PortPhase::WaitingForModule:
            return "等待模块";
        case PortPhase::Downloading:
            return status.file.empty() ? "正在下载" : "正在下载 " + status.file;
        case PortPhase::Verifying:
            return "正在校验";
        case PortPhase::Done:
            return "完成";
        case PortPhase::Failed:
            return "失败：" + status.reason;
        case PortPhase::Stopped:
            return "已停止";
    }
    return "";
}

}  // namespace pellrun
