#include "ui/download_front_model.h"

namespace pellrun::ui {

namespace {

bool ReadingBack(StationPhase phase) {
    return phase == StationPhase::Verifying || phase == StationPhase::Rechecking;
}

}  // namespace

StationOptions WindowStationOptions(StationOptions options) {
    options.exchange = ExchangePolicy::AskOperator;
    options.heldModule = HeldModulePolicy::Ask;
    return options;
}

void DownloadFrontModel::Notify(FrontChange change, int row) {
    for (const Observer& observer : observers_)
        observer(change, row);
}

void DownloadFrontModel::SetLabel(std::string text) {
    if (text == label_) return;
    label_ = std::move(text);
    Notify(FrontChange::Label);
}

void DownloadFrontModel::SetRowCount(int rows) {
    cells_.assign(static_cast<std::size_t>(rows > 0 ? rows : 0), "0%");
    failed_.assign(cells_.size(), false);
    Notify(FrontChange::AllCells);
}

// Every pass starts from "0%": the next module's rows must not show the last one's.
void DownloadFrontModel::PhaseChanged(StationPhase phase) {
    phase_ = phase;
    if (phase == StationPhase::Connecting) SetRowCount(RowCount());
    SetLabel(PhaseLabelText(phase));
}

void DownloadFrontModel::ModuleStarted() {
    SetLabel({});
}

void DownloadFrontModel::RowStarted(int row) {
    if (!HasRow(row)) return;
    selection_ = row;
    Notify(FrontChange::Selection, row);
}

void DownloadFrontModel::RowProgress(int row, std::uint64_t done, std::uint64_t total) {
    if (!HasRow(row)) return;
    cells_[static_cast<std::size_t>(row)] = ProgressText(done, total);
    Notify(FrontChange::Cell, row);
}

// The read-back takes as long as the writing: its label counts as the rows do.
void DownloadFrontModel::VerifyProgress(std::uint64_t done, std::uint64_t total) {
    if (!ReadingBack(phase_) || total == 0) return;
    const std::uint64_t percent = done >= total ? 100 : done * 100 / total;
    SetLabel(PhaseLabelText(phase_) + " " + std::to_string(percent) + "%");
}

void DownloadFrontModel::RowEnded(int row) {
    if (!HasRow(row)) return;
    selection_ = -1;
    Notify(FrontChange::Selection, row);
}

ModuleEndView DownloadFrontModel::ModuleEnded(const ModuleEnd& end) {
    lastEnd_ = end;
    SetLabel({});
    ModuleEndView view;
    if (end.outcome == ModuleOutcome::Done) {
        view.counts = true;
        return view;
    }
    if (end.outcome == ModuleOutcome::Unverified) return view;
    // A recording that differs, or could not be read, is marked on its row.
    const int row = end.recording - 1;
    if (end.outcome == ModuleOutcome::Failed && HasRow(row)) {
        cells_[static_cast<std::size_t>(row)] = "失败";
        failed_[static_cast<std::size_t>(row)] = true;
        Notify(FrontChange::Cell, row);
    }
    view.notice = DownloadNotice{ModuleProblemText(end), SeverityOf(end)};
    return view;
}

std::optional<CompletionPromptModel> DownloadFrontModel::CompletionPrompt(int passCount) const {
    if (Closing()) return std::nullopt;
    return CompletionPromptModel(lastEnd_, passCount);
}

bool DownloadFrontModel::GoesOn(const CompletionPromptModel& answered) const {
    return answered.ContinueResult() && !Closing();
}

std::optional<std::string> DownloadFrontModel::HeldModuleQuestion() const {
    if (Closing()) return std::nullopt;
    return TextOf(Text::RewriteHeldModule);
}

DownloadNotice DownloadFrontModel::PortFailed(const LinkResult& failure) {
    return {PortFailureText(failure), Severity::Error};
}

DownloadNotice DownloadFrontModel::HandshakeRefused() {
    return {"与设备握手失败,请重新连接!", Severity::Warning};
}

DownloadNotice DownloadFrontModel::FolderChanged() {
    return {kFolderChangedText, Severity::Warning};
}

}  // namespace pellrun::ui
