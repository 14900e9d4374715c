// The download engine against the virtual module on a pty, with a front that records what the
// operator would see and answers the prompts as a test tells it.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/download/download_engine.h"
#include "core/download/folder_listing.h"
#include "core/link/serial_port.h"
#include "sim/virtual_module.h"
#include "tests/support/trace_recorder.h"
#include "tests/support/virtual_module_fixture.h"
#include "tests/support/wav_fixture.h"

namespace pellrun::testing {

class RecordingFront : public DownloadFront {
  public:
    std::vector<std::string> rows;  // the names the test listed; the job is made from them
    std::map<int, std::string> progress;
    std::vector<std::string> messages;
    std::vector<std::string> handshakeTexts;
    std::vector<int> selected;
    int passes = 0;
    int prompts = 0;
    bool connectionLost = false;
    std::vector<LinkResult> linkFailures;
    std::vector<int> promptAnswers;  // answers in order; 0 once they run out
    bool previewStarts = false;      // whether PlayPreview succeeds
    int previewsClosed = 0;
    std::vector<std::string> previews;

    // Hooks run on the worker thread at the named moment.
    std::function<void(int row, const std::string& text)> onProgress;
    std::function<void(const std::string& text)> onHandshakeText;
    std::function<void()> onPrompt;

    void SetRowProgress(int row, const std::string& text) override {
        {
            std::lock_guard lock(mutex);
            progress[row] = text;
        }
        if (onProgress) onProgress(row, text);
    }
    void SelectRow(int row) override { selected.push_back(row); }
    void DeselectRow(int row) override { selected.push_back(-1 - row); }
    void ShowHandshakeText(const std::string& text) override {
        handshakeTexts.push_back(text);
        if (onHandshakeText) onHandshakeText(text);
    }
    void ShowMessage(const std::string& text) override {
        std::lock_guard lock(mutex);
        messages.push_back(text);
    }
    void ConnectionLost() override { connectionLost = true; }
    void ShowLinkFailure(const LinkResult& failure) override {
        linkFailures.push_back(failure);
        DownloadFront::ShowLinkFailure(failure);  // the standard operator text
    }
    void CountPassCompleted() override { ++passes; }
    int RunCompletionPrompt() override {
        if (onPrompt) onPrompt();
        const int index = prompts++;
        return index < static_cast<int>(promptAnswers.size()) ? promptAnswers[index] : 0;
    }
    bool PlayPreview(const std::filesystem::path& path) override {
        previews.push_back(path.string());
        return previewStarts;
    }
    void ClosePreview() override { ++previewsClosed; }
    void ReportPassEnd(const PassReport& report) override {
        std::lock_guard lock(mutex);
        reports.push_back(report);
    }
    std::vector<PassReport> reports;

    std::string Progress(int row) {
        std::lock_guard lock(mutex);
        return progress.count(row) ? progress[row] : "";
    }

    std::mutex mutex;
};

class EngineTest : public ::testing::Test {
  protected:
    void TearDown() override {
        engine_.StopDownloadThread([] {});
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
        DownloadJob job{portPath, 115200, false, folder, {}};
        for (const std::string& name : front_.rows) {
            std::error_code error;
            const auto size = std::filesystem::file_size(folder / name, error);
            job.files.push_back(
                {folder / name, name, error ? -1 : static_cast<std::int64_t>(size)});
        }
        return job;
    }
    DownloadJob Job() const { return JobFor(module_->PortPath(), folder_.Path()); }

    void RunToEnd(bool preview = false) {
        ASSERT_TRUE(engine_.Start(Job(), preview));
        WaitForWorker();
    }

    void WaitForWorker() {
        for (int i = 0; i < 3000 && engine_.WorkerExists(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_FALSE(engine_.WorkerExists()) << "the worker did not end";
        if (module_) Settle(*module_);
    }

    // A hook that holds the worker where it runs until the test thread has raised the stop flag.
    std::function<void()> StopHere() {
        return [this] {
            if (reachedStop_.exchange(true)) return;
            while (engine_.StopFlag() != 1)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        };
    }

    // Starts the worker, stops it as "下载停止" does once it reached the StopHere hook, and waits.
    void RunAndStop(bool preview = false) {
        ASSERT_TRUE(engine_.Start(Job(), preview));
        for (int i = 0; i < 3000 && !reachedStop_ && engine_.WorkerExists(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_TRUE(reachedStop_) << "the worker never reached the stop point";
        engine_.StopDownloadThread([] {});
        EXPECT_FALSE(engine_.WorkerExists());
        Settle(*module_);
    }

    std::vector<std::uint8_t> Flash(std::uint32_t address, std::size_t count) const {
        return module_->FlashAt(address, count);
    }

    TempFolder folder_;
    SerialPort port_;
    TraceRecorder trace_{port_};
    RecordingFront front_;
    DownloadEngine engine_{front_, port_};
    std::unique_ptr<zelmo::VirtualModule> module_;
    std::atomic<bool> reachedStop_{false};
};

}  // namespace pellrun::testing
