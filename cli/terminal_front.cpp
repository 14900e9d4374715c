#include "cli/terminal_front.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <iostream>

#include "cli/exit_codes.h"

extern char** environ;

namespace pellrun::cli {

TerminalFront::TerminalFront(std::vector<ListedFile> files, int modules)
    : files_(std::move(files)), progress_(files_.size()), modules_(modules) {}

void TerminalFront::SetRowProgress(int row, const std::string& text) {
    progress_.at(row) = text;
    if (text == "0%") return;
    const bool done = text == "100%";
    static const bool interactive = ::isatty(STDOUT_FILENO) == 1;
    if (!done && !interactive) return;
    std::cout << "\r" << files_[row].name << "  " << text << "  (" << files_[row].size << " bytes)"
              << (done ? "\n" : "") << std::flush;
}

void TerminalFront::SelectRow(int) {}

void TerminalFront::DeselectRow(int row) {
    const std::string& text = progress_.at(row);
    if (text != "100%") std::cout << "\n" << files_[row].name << " stopped at " << text << "\n";
}

void TerminalFront::ShowHandshakeText(const std::string& text) {
    if (text.empty()) waiting_.store(false);  // a module answered
    if (!text.empty()) std::cerr << text << std::endl;
}

void TerminalFront::ShowMessage(const std::string& text) {
    std::cerr << text << std::endl;
}

void TerminalFront::ConnectionLost() {
    exitCode_.store(kExitLinkFailed);
}

void TerminalFront::CountPassCompleted() {
    ++passCount_;
}

void TerminalFront::ReportPassEnd(const PassReport& report) {
    const int module = passCount_.load() + (report.end == PassEnd::Done ? 0 : 1);
    std::cout << "module " << module << " ";
    switch (report.end) {
        case PassEnd::Done:
            std::cout << "done ("
                      << (report.verified == VerifyMode::Off
                              ? std::string("not verified")
                              : std::string("verified ") + VerifyModeName(report.verified))
                      << (report.repaired ? ", repaired once" : "") << ")";
            break;
        case PassEnd::Stopped:
            reportedStop_.store(true);
            std::cout << "stopped: " << report.why;
            break;
        case PassEnd::Failed:
            std::cout << "failed: " << report.why;
            if (!report.file.empty()) std::cout << " (" << report.file << ")";
            exitCode_.store(report.failure == PassFailure::Verification ? kExitDifference
                            : report.failure == PassFailure::Link       ? kExitLinkFailed
                                                                        : kExitFailed);
            break;
    }
    std::cout << std::endl;
}

int TerminalFront::ExitCode() const {
    if (exitCode_.load() != 0) return exitCode_.load();
    return passCount_.load() > 0 ? kExitOk : kExitFailed;
}

double TerminalFront::SecondsWaitingForModule() const {
    if (!waiting_.load()) return 0;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - waitingSince_.load())
        .count();
}

int TerminalFront::RunCompletionPrompt() {
    const bool next = modules_ > 0 ? passCount_.load() < modules_ : AskToContinue();
    if (next) {
        waitingSince_.store(std::chrono::steady_clock::now());
        waiting_.store(true);
    }
    return next ? 1 : 0;
}

// Asks on the terminal, giving up when the download is stopped or the input ends.
bool TerminalFront::AskToContinue() {
    std::cout << "恭喜你，下载完成! Change the module, then answer y to go on (继续下载) or n to "
                 "finish (结束下载): "
              << std::flush;
    std::string answer;
    while (engine_ == nullptr || engine_->StopFlag() != 1) {
        pollfd input{STDIN_FILENO, POLLIN, 0};
        if (::poll(&input, 1, 100) <= 0) continue;
        char c = 0;
        if (::read(STDIN_FILENO, &c, 1) != 1) return false;
        if (c == '\n') return answer == "y" || answer == "Y" || answer == "yes";
        answer += c;
    }
    return false;
}

// Plays the recording with GStreamer's command-line player (arguments passed as they are, no
// shell); its exit is the end of playback.
bool TerminalFront::PlayPreview(const std::filesystem::path& path) {
    char* argv[] = {const_cast<char*>("gst-play-1.0"), const_cast<char*>("--quiet"),
                    const_cast<char*>("--no-interactive"), const_cast<char*>(path.c_str()),
                    nullptr};
    if (previewWaiter_.joinable()) previewWaiter_.join();
    pid_t pid = -1;
    if (::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv, environ) != 0) {
        std::cerr << "Unknown Error" << std::endl;
        return false;
    }
    {
        std::lock_guard lock(previewMutex_);
        previewPid_ = pid;
    }
    previewWaiter_ = std::thread([this, pid] {
        int status = 0;
        ::waitpid(pid, &status, 0);
        {
            std::lock_guard lock(previewMutex_);
            if (previewPid_ == pid) previewPid_ = -1;
        }
        if (engine_) engine_->PreviewEnded();
    });
    return true;
}

void TerminalFront::ClosePreview() {
    std::lock_guard lock(previewMutex_);
    if (previewPid_ > 0) ::kill(previewPid_, SIGTERM);
}

void TerminalFront::StopPreview() {
    ClosePreview();
    if (previewWaiter_.joinable()) previewWaiter_.join();
}

}  // namespace pellrun::cli
