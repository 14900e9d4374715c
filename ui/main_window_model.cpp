#include "ui/main_window_model.h"

#include <utility>

#include "core/download/file_table.h"
#include "core/settings/counter.h"
#include "ui/link_texts.h"

namespace pellrun::ui {

bool HasRowsToConvert(const LayoutPlan& plan) {
    for (const PlannedRow& row : plan.rows)
        if (row.verdict == Verdict::Refused) return true;
    return false;
}

namespace {

// What every command that touches the module or the list needs: no download under way.
Ruling NotWhileDownloading(const CommandState& state) {
    if (state.activity.downloading) return Ruling::Refuse(Text::DownloadBusy);
    return Ruling::Allow();
}

Ruling NeedsModule(const CommandState& state) {
    if (state.activity.downloading) return Ruling::Refuse(Text::DownloadBusy);
    if (!state.connected) return Ruling::Refuse(Text::NotConnected);
    return Ruling::Allow();
}

// A settings dialog writes sector 0: never while another exchange holds the line.
Ruling NeedsQuietLine(const CommandState& state) {
    if (state.connecting) return Ruling::Refuse(Text::StillConnecting);
    return NotWhileDownloading(state);
}

// A running worker goes on with the plan it has (继续下载); a stopping one is left to end.
Ruling DownloadRuling(const CommandState& state) {
    if (state.activity.factoryRuns) return Ruling::Refuse(Text::FactoryBusy);
    if (state.activity.stopping) return Ruling::RefuseSilently();
    if (state.rowCount <= 0) return Ruling::Refuse(Text::NoRecordings);
    if (!state.connected) return Ruling::Refuse(Text::NotConnected);
    if (state.rowCount > kMaxRecordings) return Ruling::Refuse(Text::TooManyRecordings);
    return Ruling::Allow();
}

}  // namespace

Ruling CommandRuling(Command command, const CommandState& state) {
    switch (command) {
        case Command::DeviceConnect:
        case Command::OpenFolder:
            return NotWhileDownloading(state);
        case Command::DeviceSet:
        case Command::ChannelSet:
            return NeedsQuietLine(state);
        case Command::Download:
            return DownloadRuling(state);
        case Command::PlayTest:
        case Command::ModuleContents:
            return NeedsModule(state);
        case Command::Convert:
            if (state.activity.downloading) return Ruling::Refuse(Text::DownloadBusy);
            return Ruling::Allow();
        case Command::About:
        case Command::DownloadStop:
        case Command::FactoryDownload:
        case Command::Instructions:
        case Command::Exit:
        case Command::ResetCounter:
            return Ruling::Allow();
    }
    return Ruling::Allow();
}

MainWindowModel::MainWindowModel(std::string settingsPath)
    : settingsPath_(std::move(settingsPath)), statusText_(TextOf(Text::NotConnectedStatus)) {}

Ruling MainWindowModel::MayRun(Command command) const {
    CommandState state;
    state.connected = connected_;
    state.connecting = connecting_;
    state.rowCount = static_cast<int>(files_.size());
    if (activity_) state.activity = activity_();
    return CommandRuling(command, state);
}

std::optional<Text> MainWindowModel::ExitQuestion() const {
    if (!activity_) return std::nullopt;
    // 多路下载's sockets end with the window as the main download does.
    const Activity activity = activity_();
    if (activity.downloading || activity.factoryRuns) return Text::ExitDuringDownload;
    return std::nullopt;
}

std::string MainWindowModel::ConnectButtonText() const {
    if (connecting_) return TextOf(Text::CancelConnectButton);
    return TextOf(connected_ ? Text::DisconnectButton : Text::ConnectButton);
}

void MainWindowModel::BeginConnecting() {
    connecting_ = true;
    statusText_ = TextOf(Text::ConnectingStatus);
    Notify(Change::Connection);
}

void MainWindowModel::BeginCancelling() {
    if (!connecting_) return;
    statusText_ = TextOf(Text::CancellingStatus);
    Notify(Change::Connection);
}

std::string MainWindowModel::EndConnecting(const Connection& connection,
                                           const std::string& portName, bool noHandshake,
                                           bool cancelled) {
    connecting_ = false;
    portPath_ = connection.portPath;
    baud_ = connection.baud;
    const bool opened = connection.result == 1 || connection.link.error == LinkError::NoModule;
    if (!cancelled && opened) noHandshake_ = noHandshake;
    if (cancelled) {
        SetDisconnected({});
        return {};
    }
    if (connection.result != 1) {
        std::string why = ConnectFailureText(connection.link, portName);
        SetDisconnected(why);
        return why;
    }
    connected_ = true;
    statusText_ = ConnectedStatusText(connection);
    statusTip_.clear();
    Notify(Change::Connection);
    Notify(Change::Capacity);
    return {};
}

void MainWindowModel::SetDisconnected(const std::string& reason) {
    connected_ = false;
    connecting_ = false;
    statusText_ = TextOf(Text::NotConnectedStatus);
    statusTip_ = reason;
    Notify(Change::Connection);
    Notify(Change::Capacity);
}

void MainWindowModel::SetCurrentDeviceId(int id) {
    deviceId_ = id;
    Notify(Change::DeviceId);
}

void MainWindowModel::ShowFolder(std::string folder, std::vector<ListedFile> files) {
    folder_ = std::move(folder);
    SetListedFiles(std::move(files));
}

void MainWindowModel::SetListedFiles(std::vector<ListedFile> files) {
    files_ = std::move(files);
    plan_.Replan(files_);
    Notify(Change::Folder);
    Notify(Change::Capacity);
}

void MainWindowModel::SetRecordingFolder(std::string folder) {
    folder_ = std::move(folder);
    Notify(Change::Folder);
}

CapacityLine MainWindowModel::Capacity() const {
    if (!connected_) return plan_.Line({}, PlanModel::kBaudWhenNotConnected, verify_);
    return plan_.Line(portPath_, baud_, verify_);
}

void MainWindowModel::SetVerifyMode(VerifyMode mode) {
    verify_ = mode;
    Notify(Change::Capacity);
}

void MainWindowModel::CountEraseTime(const std::string& port, std::optional<int> measuredMs) {
    plan_.ModuleEnded(port, measuredMs);
    Notify(Change::Capacity);
}

std::string MainWindowModel::CounterText() const {
    std::string text = TextOf(Text::CounterFormat);
    text.replace(text.find("%1"), 2, std::to_string(counter_));
    return text;
}

void MainWindowModel::LoadCounter() {
    counter_ = settingsPath_.empty() ? 0 : pellrun::LoadCounter(settingsPath_);
    Notify(Change::Counter);
}

void MainWindowModel::CountCompletedModule() {
    ++passCount_;
    ++counter_;
    SaveCounter();
    Notify(Change::Counter);
}

void MainWindowModel::ResetCounter() {
    counter_ = 0;
    SaveCounter();
    Notify(Change::Counter);
}

void MainWindowModel::SetCompletionCounter(int counter) {
    counter_ = counter;
    Notify(Change::Counter);
}

void MainWindowModel::SaveCounter() {
    if (settingsPath_.empty()) return;
    const ProfileWriteResult saved = pellrun::SaveCounter(settingsPath_, counter_);
    if (!saved && !saveFailureTold_)
        counterProblem_ = std::string(TextOf(Text::CounterSaveFailed)) + saved.reason;
    saveFailureTold_ = !saved;
}

std::string MainWindowModel::TakeCounterProblem() {
    return std::exchange(counterProblem_, {});
}

void MainWindowModel::Notify(Change change) {
    for (const Observer& observer : observers_)
        observer(change);
}

}  // namespace pellrun::ui
