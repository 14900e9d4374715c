#include "core/download/engine_port_work.h"

#include <chrono>
#include <thread>

#include "core/link/handshake.h"

namespace pellrun {

namespace {

constexpr const char* kVerifyingText = "正在校验...";
constexpr const char* kVerifyFailedPrefix = "校验失败";
constexpr const char* kStoppedText = "下载已停止，本模块未完成";
constexpr const char* kNothingWrittenText = "未写入任何数据";

std::string WithReason(const std::string& text, const std::string& osMessage) {
    return osMessage.empty() ? text : text + "（" + osMessage + "）";
}

// The engine's front for one module: reports into the port's progress and tells how the pass
// ended. Nothing here waits for an operator.
class ModuleFront : public DownloadFront {
  public:
    ModuleFront(const std::vector<ListedFile>& files, PortProgress& progress)
        : files_(files), progress_(progress) {
        std::uint64_t sum = 0;
        for (const ListedFile& file : files_) {
            startOfRow_.push_back(sum);
            sum += file.size > 0 ? static_cast<std::uint64_t>(file.size) : 0;
        }
        total_ = sum;
    }

    void SetRowProgress(int row, const std::string& text) override {
        if (row < 0 || row >= static_cast<int>(files_.size()) || text == "0%") return;
        const std::uint64_t size = files_[row].size > 0 ? files_[row].size : 0;
        const int percent = std::atoi(text.c_str());
        progress_.Writing(files_[row].name, startOfRow_[row] + size * percent / 100, total_);
        if (text == "100%") progress_.FileWritten(files_[row].name);
    }
    void SelectRow(int row) override { SetRowProgress(row, "0 %"); }
    void DeselectRow(int) override {}
    void ShowHandshakeText(const std::string& text) override {
        if (text == kVerifyingText) progress_.Verifying();
        if (text == kHandshakeWaitText) progress_.WaitingForModule();
    }
    void ShowMessage(const std::string& text) override {
        if (text == kDownloadFailedText || text == kOpenFailedText) {
            Fail(text, 4);
        } else if (text.rfind(kVerifyFailedPrefix, 0) == 0) {
            Fail(text, 5);
        } else if (text != kStoppedText) {
            progress_.Note(text);
        }
    }
    void ConnectionLost() override {}
    void CountPassCompleted() override { outcome_ = {ModuleEnd::Done, "", 0}; }
    int RunCompletionPrompt() override { return 0; }  // the factory run decides what comes next
    bool PlayPreview(const std::filesystem::path&) override { return false; }
    void ClosePreview() override {}

    ModuleOutcome Outcome() const { return outcome_; }

  private:
    void Fail(const std::string& reason, int exitCode) {
        if (outcome_.end != ModuleEnd::Failed) outcome_ = {ModuleEnd::Failed, reason, exitCode};
    }

    const std::vector<ListedFile>& files_;
    PortProgress& progress_;
    std::vector<std::uint64_t> startOfRow_;
    std::uint64_t total_ = 0;
    ModuleOutcome outcome_;  // stopped until the pass says otherwise
};

}  // namespace

EnginePortWork::EnginePortWork(std::string name, DownloadJob job)
    : name_(std::move(name)), job_(std::move(job)) {}

// The handshake as the download worker runs it, on the port kept open between probes.
ProbeResult EnginePortWork::Probe(std::string& why) {
    if (!port_.IsOpen()) {
        const LinkResult opened = port_.OpenComPort(job_.portPath, job_.baud);
        if (!opened) {
            why = WithReason(kOpenFailedText, opened.osMessage);
            return ProbeResult::Failed;
        }
    }
    auto exchange = port_.LockExchange();
    std::string shown;
    const int answered =
        Handshake(port_, false, [&shown](const std::string& text) { shown = text; });
    if (port_.TakeWriteFailure()) {
        why = WithReason(kDownloadFailedText, port_.LastError().osMessage);
        port_.CloseComPort();
        return ProbeResult::Failed;
    }
    if (answered == 1) return ProbeResult::Answered;
    if (shown.empty()) return ProbeResult::Silent;
    why = shown;
    return ProbeResult::Failed;
}

ModuleOutcome EnginePortWork::LoadModule(PortProgress& progress, const std::atomic<int>& stop) {
    ModuleFront front(job_.files, progress);
    bool interrupted = false;
    {
        DownloadEngine engine(front, port_);
        if (!engine.Start(job_, false)) return {ModuleEnd::Failed, kNothingWrittenText, 3};
        while (engine.WorkerExists() && stop.load() != 1)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        interrupted = engine.WorkerExists();
        engine.StopDownloadThread([] {});
    }
    // A pass cut short by the stop is never done, whatever it reported on its way out.
    ModuleOutcome outcome = front.Outcome();
    if (interrupted && outcome.end == ModuleEnd::Done) outcome = {ModuleEnd::Stopped, "", 0};
    if (outcome.reason == kOpenFailedText)
        outcome.reason = WithReason(kOpenFailedText, port_.LastError().osMessage);
    return outcome;
}

void EnginePortWork::Close() {
    port_.CloseComPort();
}

}  // namespace pellrun
