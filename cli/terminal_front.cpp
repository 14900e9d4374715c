#include "cli/terminal_front.h"

#include <iostream>
#include "cli/link_texts.h"

#include "cli/exit_codes.h"
#include "cli/terminal.h"

namespace pellrun::cli {

TerminalFront::TerminalFront(std::vector<ListedFile> files, int modules)
    : files_(std::move(files)), progress_(files_.size()), modules_(modules) {}

void TerminalFront::SetRowProgress(int row, const std::string& text) {
    progress_.at(row) = text;
    if (text == "0%") return;
    const bool done = text == "100%";
    static const bool interactive = StdoutIsTerminal();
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

void TerminalFront::ShowLinkFailure(const LinkResult& failure) {
    exitCode_.store(kExitLinkFailed);
    std::cerr << LinkFailureText(DownloadFailureText(failure), failure) << std::endl;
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
    const std::optional<std::string> answer =
        ReadAnswerLine([this] { return engine_ != nullptr && engine_->StopFlag() == 1; });
    return answer && (*answer == "y" || *answer == "Y" || *answer == "yes");
}

bool TerminalFront::PlayPreview(const std::filesystem::path& path) {
    const bool started = preview_.Play(path, [this] {
        if (engine_) engine_->PreviewEnded();
    });
    if (!started) std::cerr << "Unknown Error" << std::endl;
    return started;
}

void TerminalFront::ClosePreview() {
    preview_.Close();
}

void TerminalFront::StopPreview() {
    preview_.Close();
    preview_.Wait();
}

}  // namespace pellrun::cli
