#include "core/download/engine_port_work.h"

#include <chrono>
#include <thread>

#include "core/link/handshake.h"

namespace pellrun {

namespace {

bool StartsWith(const std::string& text, const std::string& prefix) {
    return text.rfind(prefix, 0) == 0;
}

// The messages a pass shows only as it ends: "下载失败…", "校验失败…", "下载已停止…".
bool IsPassEndText(const std::string& text) {
    return StartsWith(text, "下载失败") || StartsWith(text, "校验失败") ||
           text == kDownloadStoppedText;
}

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
    // How a pass ended comes from its end (ReportPassEnd), which also carries the message the
    // engine shows just before it; any other message is passed on.
    void ShowMessage(const std::string& text) override {
        if (!IsPassEndText(text)) progress_.Note(text);
    }
    // The port could not be reopened: the pass never began, so no pass end follows.
    void ShowLinkFailure(const LinkResult& failure) override {
        outcome_ = {ModuleEnd::Failed, WithReason(DownloadFailureText(failure), failure.osMessage),
                    4};
    }
    void ConnectionLost() override {}
    void CountPassCompleted() override {}
    int RunCompletionPrompt() override { return 0; }  // the factory run decides what comes next
    void ReportPassEnd(const PassReport& report) override { outcome_ = OutcomeOf(report); }
    bool PlayPreview(const std::filesystem::path&) override { return false; }
    void ClosePreview() override {}

    ModuleOutcome Outcome() const { return outcome_; }

  private:
    static ModuleOutcome OutcomeOf(const PassReport& report) {
        ModuleOutcome outcome;
        switch (report.end) {
            case PassEnd::Done:
                outcome.end = ModuleEnd::Done;
                outcome.verified = report.verified;
                outcome.repaired = report.repaired;
                break;
            case PassEnd::Stopped:
                outcome.end = ModuleEnd::Stopped;
                break;
            case PassEnd::Failed:
                outcome.end = ModuleEnd::Failed;
                outcome.reason = report.why;
                outcome.file = report.file;
                outcome.exitCode = ExitCodeOf(report.failure);
                break;
        }
        return outcome;
    }
    static int ExitCodeOf(PassFailure failure) {
        switch (failure) {
            case PassFailure::Verification:
                return 5;
            case PassFailure::Link:
                return 4;
            case PassFailure::File:
            case PassFailure::None:
                break;
        }
        return 1;
    }

    const std::vector<ListedFile>& files_;
    PortProgress& progress_;
    std::vector<std::uint64_t> startOfRow_;
    std::uint64_t total_ = 0;
    ModuleOutcome outcome_;  // stopped until the pass or the port says otherwise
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

// One pass of the engine. How the module ended is what the pass reported at its end (written
// and read back, failed and why, stopped), never merely that the engine's worker returned.
ModuleOutcome EnginePortWork::LoadModule(PortProgress& progress, const std::atomic<int>& stop) {
    ModuleFront front(job_.files, progress);
    DownloadEngine engine(front, port_);
    if (!engine.Start(job_, false)) {
        // The folder changed after the check before the run: nothing is sent for it.
        return {ModuleEnd::Failed, PreflightDownload(job_.files, job_.skipRefused).text, 3};
    }
    while (engine.WorkerExists() && stop.load() != 1)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    engine.StopDownloadThread([] {});
    return front.Outcome();
}

void EnginePortWork::Close() {
    port_.CloseComPort();
}

}  // namespace pellrun
