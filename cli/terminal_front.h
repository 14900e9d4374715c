// The download front on a terminal: progress lines on stdout, operator messages and the
// handshake status on stderr, the completion prompt answered from stdin or by a fixed count.
#pragma once

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "cli/terminal.h"
#include "core/download/download_engine.h"
#include "core/download/folder_listing.h"

namespace pellrun::cli {

class TerminalFront : public DownloadFront {
  public:
    // `files`: the job's rows; `modules`: how many modules to load before finishing; 0 asks on
    // the terminal each time.
    TerminalFront(std::vector<ListedFile> files, int modules);
    void Attach(DownloadEngine* engine) { engine_ = engine; }

    void SetRowProgress(int row, const std::string& text) override;
    void SelectRow(int row) override;
    void DeselectRow(int row) override;
    void ShowHandshakeText(const std::string& text) override;
    void ShowMessage(const std::string& text) override;
    void ConnectionLost() override;
    void ShowLinkFailure(const LinkResult& failure) override;
    void CountPassCompleted() override;
    int RunCompletionPrompt() override;
    // One final line per module: done (verified how) / stopped / failed (why).
    void ReportPassEnd(const PassReport& report) override;
    bool PlayPreview(const std::filesystem::path& path) override;
    void ClosePreview() override;

    // Ends a preview still playing and waits for its player.
    void StopPreview();

    bool Failed() const { return exitCode_.load() != 0; }
    int PassCount() const { return passCount_.load(); }
    // 0 when every module that was begun is done, else the exit code of the last failure.
    int ExitCode() const;
    // Whether a module was reported stopped (it was being written when the stop came).
    bool ReportedStop() const { return reportedStop_.load(); }
    // How long the download has been waiting for a module to answer; 0 while one is written.
    double SecondsWaitingForModule() const;

  private:
    bool AskToContinue();

    std::vector<ListedFile> files_;
    std::vector<std::string> progress_;
    int modules_;
    DownloadEngine* engine_ = nullptr;
    std::atomic<int> exitCode_{0};
    std::atomic<int> passCount_{0};
    PreviewPlayer preview_;
    std::atomic<bool> reportedStop_{false};
    std::atomic<bool> waiting_{true};
    std::atomic<std::chrono::steady_clock::time_point> waitingSince_{
        std::chrono::steady_clock::now()};
};

}  // namespace pellrun::cli
