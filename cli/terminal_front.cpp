#include "cli/terminal_front.h"

#include <iostream>

#include "cli/commands.h"
#include "cli/download_texts.h"
#include "cli/exit_codes.h"
#include "cli/link_texts.h"
#include "cli/terminal.h"

namespace pellrun::cli {

TerminalFront::TerminalFront(std::vector<ListedFile> files, bool noHandshakeChosen,
                             std::ostream& out, bool interactive)
    : files_(WithShownNames(std::move(files))),
      progress_(files_.size()),
      finished_(files_.size(), false),
      noHandshakeChosen_(noHandshakeChosen),
      out_(out),
      interactive_(interactive) {}

void TerminalFront::PhaseChanged(int, StationPhase phase) {
    switch (phase) {
        case StationPhase::Connecting:
            // Every pass starts from nothing written.
            for (std::string& text : progress_)
                text.clear();
            finished_.assign(files_.size(), false);
            break;
        case StationPhase::WaitingForModule:
            std::cerr << "正在握手，等待硬件连接..." << std::endl;
            break;
        case StationPhase::Verifying:
        case StationPhase::Rechecking:
            reading_ = phase;
            std::cerr << StationStateText(phase, "") << std::endl;
            break;
        case StationPhase::Repairing:
        case StationPhase::AwaitingNextModule:
            std::cerr << StationStateText(phase, "") << std::endl;
            break;
        case StationPhase::Writing:
            break;
    }
}

void TerminalFront::RowProgress(int, int row, std::uint64_t done, std::uint64_t total) {
    const std::string text = ProgressText(done, total);
    progress_.at(row) = text;
    // A row with a total of 0 is finished at its first report, since 0 >= 0.
    const bool finished = done >= total;
    finished_.at(row) = finished;
    // With redirected output only the finished line is printed. The text was stored above all the
    // same, so RowEnded can still say where a row stopped.
    if (!finished && !interactive_) return;
    out_ << "\r" << files_[row].name << "  " << text << "  (" << files_[row].size << " bytes)"
         << (finished ? "\n" : "") << std::flush;
}

// On a terminal the read-back's percentage is redrawn in place under "正在校验" (or "正在复查"
// after a repair round).
void TerminalFront::VerifyProgress(int, std::uint64_t done, std::uint64_t total) {
    if (!interactive_) return;
    std::cerr << "\r" << StationStateText(reading_, "") << " " << ProgressText(done, total)
              << (done >= total ? "\n" : "") << std::flush;
}

// A row left before its end (a stop) says where it stopped; a row never begun (refused and
// skipped) says nothing.
void TerminalFront::RowEnded(int, int row) {
    const std::string& text = progress_.at(row);
    // The leading line feed leaves the line RowProgress was redrawing, which has no end of its own
    // yet.
    if (!text.empty() && !finished_.at(row))
        out_ << "\n" << files_[row].name << " stopped at " << text << "\n";
}

void TerminalFront::ModuleEnded(int, const ModuleEnd& end) {
    if (end.outcome == ModuleOutcome::Done) ++modulesDone_;
    if (end.outcome == ModuleOutcome::Stopped) reportedStop_.store(true);
    if (end.outcome != ModuleOutcome::Done) std::cerr << ShownProblemText(end) << std::endl;
    exitCode_.store(WorseExitCode(exitCode_.load(), ExitCodeOf(end, noHandshakeChosen_)));
    out_ << "module " << end.module << " " << ModuleEndLine(end) << std::endl;
    if (end.outcome == ModuleOutcome::Done && end.deviceId)
        out_ << DeviceIdDoneText(*end.deviceId) << std::endl;
}

void TerminalFront::DeviceIdRefused(int, const std::string& text) {
    exitCode_.store(WorseExitCode(exitCode_.load(), kExitRefused));
    std::cerr << text << std::endl;
}

void TerminalFront::Exchange(int, ExchangeEvent event) {
    std::cerr << ExchangeText(event) << std::endl;
}

void TerminalFront::PortFailed(int, const LinkResult& failure) {
    exitCode_.store(WorseExitCode(exitCode_.load(), kExitLinkFailed));
    std::cerr << LinkFailureText(
                     IsOpenFailure(failure.error) ? "打开串口失败" : "下载失败，请检查设备连接",
                     failure)
              << std::endl;
}

void TerminalFront::HandshakeRefused(int) {
    std::cerr << "与设备握手失败,请重新连接!" << std::endl;
}

void TerminalFront::FolderChanged(int) {
    exitCode_.store(WorseExitCode(exitCode_.load(), kExitRefused));
    std::cerr << kFolderChangedText << std::endl;
}

int TerminalFront::ExitCode() const {
    // A recorded failure outweighs any number of modules done. Without one, a run that finished no
    // module still fails, unless no handshake was chosen.
    if (exitCode_.load() != 0) return exitCode_.load();
    return modulesDone_.load() > 0 || noHandshakeChosen_ ? kExitOk : kExitFailed;
}

bool TerminalFront::ContinueWithNextModule(int, int) {
    return AskToContinue();
}

bool TerminalFront::AskToContinue() {
    return AskYes(
        "恭喜你，下载完成! Change the module, then answer y to go on (继续下载) or n to "
        "finish (结束下载): ");
}

// After y the module that answered holds the folder already (most often: it was not exchanged).
bool TerminalFront::RewriteModuleHoldingFolder(int) {
    return AskYes(
        "此模块已含本次录音，是否重新下载？ Answer y to write it again, or n and exchange the "
        "module: the next one is written when it answers: ");
}

// Asks on the terminal, giving up when the download is stopped or the input ends.
bool TerminalFront::AskYes(const char* question) {
    out_ << question << std::flush;
    const std::optional<std::string> answer =
        ReadAnswerLine([this] { return station_ != nullptr && station_->StopFlag() == 1; });
    return answer && (*answer == "y" || *answer == "Y" || *answer == "yes");
}

bool TerminalFront::PlayPreview(int, const std::filesystem::path& path) {
    // The callback runs on the player's thread and reads station_ there, so the pointer must not
    // change during playback.
    const bool started = preview_.Play(path, [this] {
        if (station_) station_->PreviewEnded();
    });
    if (!started) std::cerr << "Unknown Error" << std::endl;
    return started;
}

void TerminalFront::ClosePreview(int) {
    preview_.Close();
}

// Close only asks for the end. Wait returns after the playback callback has run, so that callback
// cannot touch station_ later.
void TerminalFront::StopPreview() {
    preview_.Close();
    preview_.Wait();
}

}  // namespace pellrun::cli
