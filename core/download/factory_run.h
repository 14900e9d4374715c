// Several ports at once: one thread per port, each loading modules one after another from the
// same job, with the hands-free exchange between modules when asked. Used by the CLI and the
// window alike; neither decides anything that happens on a port.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/download/module_exchange.h"
#include "core/download/verify_mode.h"

namespace pellrun {

enum class PortPhase { Idle, WaitingForModule, Downloading, Verifying, Done, Failed, Stopped };

enum class ModuleEnd { Done, Failed, Stopped };

struct ModuleOutcome {
    ModuleOutcome() = default;
    ModuleOutcome(ModuleEnd theEnd, std::string why, int code)
        : end(theEnd), reason(std::move(why)), exitCode(code) {}

    ModuleEnd end = ModuleEnd::Stopped;
    std::string reason;  // failed: why, as the operator reads it
    int exitCode = 0;    // the CLI's code for it: 0 done or stopped, 1 file, 4 link, 5 difference
    std::string file;    // failed verification: what the first differing address holds
    VerifyMode verified = VerifyMode::Off;  // done: how the module was read back
    bool repaired = false;                  // done: a difference was mended once
};

struct PortStatus {
    PortPhase phase = PortPhase::Idle;
    std::string file;    // downloading: the recording being written
    std::string reason;  // failed: why
    std::uint64_t bytesDone = 0;
    std::uint64_t bytesTotal = 0;
    int done = 0;
    int failed = 0;
    int stopped = 0;  // modules interrupted by a stop; never counted as done
    int worstExitCode = 0;
    bool finished = false;  // the port's thread has ended
};

// What a module's download reports while it runs; called on its port's thread.
class PortProgress {
  public:
    virtual ~PortProgress() = default;
    virtual void Writing(const std::string& file, std::uint64_t bytesDone,
                         std::uint64_t bytesTotal) = 0;
    virtual void FileWritten(const std::string& file) = 0;
    virtual void WaitingForModule() = 0;  // the pass's handshake finds no module yet
    virtual void Verifying() = 0;
    virtual void Note(const std::string& text) = 0;  // a message the operator should read
};

// One port's work. The runner calls it from that port's thread only.
class PortWork {
  public:
    virtual ~PortWork() = default;
    virtual std::string Name() const = 0;  // as the operator gave it
    // One handshake on the port; `why` says what failed when the result is Failed.
    virtual ProbeResult Probe(std::string& why) = 0;
    // Loads the module attached now: one whole pass and its verification.
    virtual ModuleOutcome LoadModule(PortProgress& progress, const std::atomic<int>& stop) = 0;
    virtual void Close() = 0;
};

// Told of every change; called on the ports' threads, several at once.
class FactoryListener {
  public:
    virtual ~FactoryListener() = default;
    virtual void PortChanged(int port, const PortStatus& status) = 0;
    // An event worth a line of its own: "检测到新模块", "03-door.wav 100%", a failure.
    virtual void PortEvent(int port, const std::string& text) = 0;
};

struct FactoryOptions {
    bool autoExchange = false;  // wait for each module to be exchanged, no operator needed
    int modules = 0;            // modules per port; 0: until stopped (with autoExchange only)
    ExchangeTiming timing;
};

class FactoryRun {
  public:
    FactoryRun(std::vector<std::unique_ptr<PortWork>> ports, FactoryOptions options,
               FactoryListener& listener);
    ~FactoryRun();  // stops and waits
    FactoryRun(const FactoryRun&) = delete;
    FactoryRun& operator=(const FactoryRun&) = delete;

    void Start();
    void RequestStop() { stop_.store(1); }  // never blocks; each port stops at its next check
    bool Running() const { return running_.load() > 0; }
    void Wait();  // joins every port's thread

    int PortCount() const { return static_cast<int>(ports_.size()); }
    std::vector<PortStatus> Statuses() const;
    // 0 when every module on every port was done, else the worst code of any port.
    int WorstExitCode() const;

  private:
    class Reporter;

    void RunPort(int port);
    bool LoadOne(int port, Reporter& reporter);  // false when the port must end
    ProbeResult Probe(int port, bool reportFailure);
    void Update(int port, const std::function<void(PortStatus&)>& change);
    void Event(int port, const std::string& text);

    std::vector<std::unique_ptr<PortWork>> ports_;
    FactoryOptions options_;
    FactoryListener& listener_;
    std::atomic<int> stop_{0};
    std::atomic<int> running_{0};
    mutable std::mutex mutex_;
    std::vector<PortStatus> statuses_;
    std::vector<std::string> lastProbeFailure_;
    std::vector<std::thread> threads_;
};

// The event line of a module's end: "完成（快速校验）", "失败：原因（文件）",
// "已停止，本模块未完成".
std::string ModuleEndText(const ModuleOutcome& outcome);

// Operator texts of a port's state: "等待模块", "正在下载 03-door.wav", "正在校验", "完成",
// "失败：原因", "已停止".
std::string PortStateText(const PortStatus& status);

}  // namespace pellrun
