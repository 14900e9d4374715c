#include "cli/terminal_front.h"

#include <iostream>
#include "cli/link_texts.h"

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
    if (!text.empty()) std::cerr << text << std::endl;
}

void TerminalFront::ShowMessage(const std::string& text) {
    std::cerr << text << std::endl;
}

void TerminalFront::ShowLinkFailure(const LinkResult& failure) {
    failed_.store(true);
    std::cerr << LinkFailureText(DownloadFailureText(failure), failure) << std::endl;
}

void TerminalFront::ConnectionLost() {
    failed_.store(true);
}

void TerminalFront::CountPassCompleted() {
    const int passes = ++passCount_;
    std::cout << "module " << passes << " done" << std::endl;
}

int TerminalFront::RunCompletionPrompt() {
    if (modules_ > 0) return passCount_.load() < modules_ ? 1 : 0;
    return AskToContinue() ? 1 : 0;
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
