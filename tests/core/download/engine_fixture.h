// A station against the virtual module on a pty, with a front that records what the
// operator would see and answers the prompts as a test tells it.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/download/folder_listing.h"
#include "core/download/station.h"
#include "core/link/serial_port.h"
#include "sim/virtual_module.h"
#include "tests/support/trace_recorder.h"
#include "tests/support/virtual_module_fixture.h"
#include "tests/support/wav_fixture.h"

namespace pellrun::testing {

// The window's progress texts, so tests read rows as an operator does: "0%", "37 %", "100%".
inline std::string ProgressText(std::uint64_t done, std::uint64_t total) {
    if (done >= total) return "100%";
    return std::to_string(done * 100 / total) + " %";
}

class RecordingFront : public StationObserver {
  public:
    std::vector<std::string> rows;  // the names the test listed; the job is made from them
    std::map<int, std::string> progress;
    std::vector<StationPhase> phases;
    // Each read-back's progress (done, total), with the phase it was told in.
    struct ReadBackProgress {
        StationPhase phase;
        std::vector<std::pair<std::uint64_t, std::uint64_t>> counts;
    };
    std::vector<ReadBackProgress> readBacks;
    std::vector<int> selected;
    std::vector<ModuleEnd> ends;
    std::vector<ModuleEstimate> estimates;
    std::vector<LinkResult> portFailures;
    std::vector<ExchangeEvent> exchanges;
    int handshakeRefusals = 0;
    std::atomic<int> folderChanges{0};
    std::atomic<int> modulesStarted{0};  // counted on the station's thread, read on the test's
    int passes = 0;                      // modules done
    int prompts = 0;
    std::vector<int> promptAnswers;  // answers in order; "finish" once they run out
    // The question about a module that holds the folder after 继续下载: how often it came, and
    // the answer it gets.
    std::atomic<int> heldQuestions{0};
    bool rewriteHeld = false;
    bool previewStarts = false;  // whether PlayPreview succeeds
    int previewsClosed = 0;
    std::vector<std::string> previews;

    // Hooks run on the station's thread at the named moment.
    std::function<void(int row, const std::string& text)> onProgress;
    std::function<void(StationPhase phase)> onPhase;
    std::function<void()> onModuleStarted;
    std::function<void()> onPrompt;

    void PhaseChanged(int, StationPhase phase) override {
        {
            std::lock_guard lock(mutex);
            phases.push_back(phase);
            if (phase == StationPhase::Connecting)
                for (std::size_t row = 0; row < rows.size(); ++row)
                    progress[static_cast<int>(row)] = "0%";
        }
        if (phase == StationPhase::Connecting && onProgress)
            for (std::size_t row = 0; row < rows.size(); ++row)
                onProgress(static_cast<int>(row), "0%");
        if (onPhase) onPhase(phase);
    }
    void ModuleStarted(int, int) override {
        ++modulesStarted;
        if (onModuleStarted) onModuleStarted();
    }
    void ModuleEstimated(int, const ModuleEstimate& estimate) override {
        std::lock_guard lock(mutex);
        estimates.push_back(estimate);
    }
    void RowProgress(int, int row, std::uint64_t done, std::uint64_t total) override {
        const std::string text = ProgressText(done, total);
        {
            std::lock_guard lock(mutex);
            progress[row] = text;
        }
        if (onProgress) onProgress(row, text);
    }
    void VerifyProgress(int, std::uint64_t done, std::uint64_t total) override {
        std::lock_guard lock(mutex);
        if (done == 0)
            readBacks.push_back({phases.empty() ? StationPhase::Connecting : phases.back(), {}});
        if (!readBacks.empty()) readBacks.back().counts.emplace_back(done, total);
    }
    void RowStarted(int, int row) override { selected.push_back(row); }
    void RowEnded(int, int row) override { selected.push_back(-1 - row); }
    void ModuleEnded(int, const ModuleEnd& end) override {
        std::lock_guard lock(mutex);
        ends.push_back(end);
        if (end.outcome == ModuleOutcome::Done) ++passes;
    }
    void Exchange(int, ExchangeEvent event) override {
        std::lock_guard lock(mutex);
        exchanges.push_back(event);
    }
    void PortFailed(int, const LinkResult& failure) override {
        std::lock_guard lock(mutex);
        portFailures.push_back(failure);
    }
    void HandshakeRefused(int) override { ++handshakeRefusals; }
    void FolderChanged(int) override { ++folderChanges; }
    bool ContinueWithNextModule(int, int) override {
        if (onPrompt) onPrompt();
        const int index = prompts++;
        return index < static_cast<int>(promptAnswers.size()) && promptAnswers[index] == 1;
    }
    bool RewriteModuleHoldingFolder(int) override {
        ++heldQuestions;
        return rewriteHeld;
    }
    bool PlayPreview(int, const std::filesystem::path& path) override {
        previews.push_back(path.string());
        return previewStarts;
    }
    void ClosePreview(int) override { ++previewsClosed; }

    std::string Progress(int row) {
        std::lock_guard lock(mutex);
        return progress.count(row) ? progress[row] : "";
    }
    bool Saw(StationPhase phase) {
        std::lock_guard lock(mutex);
        return std::find(phases.begin(), phases.end(), phase) != phases.end();
    }

    std::mutex mutex;
};

class EngineTest : public ::testing::Test {
  protected:
    void TearDown() override {
        station_.StopDownloadThread([] {});
        port_.CloseComPort();
        if (module_) module_->Stop();
    }

    void StartModule(std::vector<zelmo::Fault> faults = {}) {
        module_ = StartStrictModule(std::move(faults));
        ASSERT_TRUE(module_);
    }

    // Writes mono 11025 Hz 8-bit recordings of the given sizes and lists them.
    std::vector<std::vector<std::uint8_t>> AddRecordings(const std::vector<std::size_t>& sizes) {
        std::vector<std::vector<std::uint8_t>> audios;
        for (std::size_t i = 0; i < sizes.size(); ++i) {
            WavLayout wav;
            wav.audio = PatternAudio(sizes[i], static_cast<std::uint8_t>(i * 31));
            char name[32];
            std::snprintf(name, sizeof name, "rec%03zu.wav", i);
            folder_.Write(name, WavBytes(wav));
            front_.rows.push_back(name);
            audios.push_back(wav.audio);
        }
        return audios;
    }

    // The job over the rows the test listed, in that order, as the folder holds them now.
    DownloadJob JobFor(const std::string& portPath, const std::filesystem::path& folder) const {
        DownloadJob job;
        job.portPath = portPath;
        job.folder = folder;
        job.verify = verify_;
        for (const std::string& name : front_.rows) {
            std::error_code error;
            const auto size = std::filesystem::file_size(folder / name, error);
            job.files.push_back(
                {folder / name, name, error ? -1 : static_cast<std::int64_t>(size)});
        }
        return job;
    }
    DownloadJob Job() const { return JobFor(module_->PortPath(), folder_.Path()); }

    bool Start(const DownloadJob& job, bool preview = false) {
        return station_.Start(job, options_, preview);
    }

    void RunToEnd(bool preview = false) {
        ASSERT_TRUE(Start(Job(), preview));
        WaitForWorker();
    }

    void WaitForWorker() {
        for (int i = 0; i < 3000 && station_.WorkerExists(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_FALSE(station_.WorkerExists()) << "the worker did not end";
        if (module_) Settle(*module_);
    }

    // A hook that holds the worker where it runs until the test thread has raised the stop flag.
    std::function<void()> StopHere() {
        return [this] {
            if (reachedStop_.exchange(true)) return;
            while (station_.StopFlag() != 1)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        };
    }

    // Starts the worker, stops it as "下载停止" does once it reached the StopHere hook, and waits.
    void RunAndStop(bool preview = false) {
        ASSERT_TRUE(Start(Job(), preview));
        for (int i = 0; i < 3000 && !reachedStop_ && station_.WorkerExists(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_TRUE(reachedStop_) << "the worker never reached the stop point";
        station_.StopDownloadThread([] {});
        EXPECT_FALSE(station_.WorkerExists());
        Settle(*module_);
    }

    std::vector<std::uint8_t> Flash(std::uint32_t address, std::size_t count) const {
        return module_->FlashAt(address, count);
    }

    TempFolder folder_;
    RecordingFront front_;
    Station station_{front_};
    SerialPort& port_ = station_.Port();
    TraceRecorder trace_{port_};
    StationOptions options_;                 // the operator answers after each module
    VerifyMode verify_ = VerifyMode::Quick;  // most tests look at the pass, not the check
    std::unique_ptr<zelmo::VirtualModule> module_;
    std::atomic<bool> reachedStop_{false};
};

}  // namespace pellrun::testing
