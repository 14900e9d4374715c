// MainWindowModel: what the main window shows and decides, without a toolkit. A view holds one,
// forwards the operator's commands to it and redraws from its change notices:
//
//     ui::MainWindowModel model(settingsPath);
//     model.Observe([&](ui::Change change) {
//         if (change == ui::Change::Connection) {
//             statusLabel.setText(model.StatusText());
//             connectButton.setText(model.ConnectButtonText());
//             for (Command c : kModuleCommands) EnableButton(c, model.ModuleCommandsEnabled());
//         }
//         if (change == ui::Change::Counter) counterLabel.setText(model.CounterText());
//     });
//     void View::OnPlayTest() {
//         if (const ui::Ruling ruling = model.MayRun(ui::Command::PlayTest); !ruling) {
//             ShowRefusal(ruling);  // the one text of the refusal, or nothing for a silent one
//             return;
//         }
//         ...
//     }
//
// Every command's guard is MayRun, so each refusal is decided and written once.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/download/folder_listing.h"
#include "core/download/layout_plan.h"
#include "core/link/connection.h"
#include "ui/operator_texts.h"
#include "ui/plan_model.h"

namespace pellrun::ui {

// The main window's commands, menu 132, the toolbar and the window's own buttons.
enum class Command {
    DeviceConnect,
    OpenFolder,
    DeviceSet,
    ChannelSet,
    About,
    Download,
    DownloadStop,
    PlayTest,
    FactoryDownload,
    Instructions,
    Exit,
    ModuleContents,
    Convert,
    ResetCounter,
};

// What the rule looks at, besides what the model holds itself: facts the window's parts own.
struct Activity {
    bool downloading = false;    // a download worker exists
    bool stopping = false;       // that worker is being stopped
    bool factoryRuns = false;    // 多路下载 is running
};

// Whether the list's plan holds rows refused for their format (not those that cannot be read):
// what makes 转换格式 worth offering.
bool HasRowsToConvert(const LayoutPlan& plan);

// Whether a command may run now; when not, the one text saying why (none: refused silently,
// as a second 录音下载 is while the first is stopping).
struct Ruling {
    bool allowed = true;
    bool silent = false;
    Text refusal = Text::DownloadBusy;
    explicit operator bool() const { return allowed; }
    static Ruling Allow() { return {}; }
    static Ruling Refuse(Text why) { return {false, false, why}; }
    static Ruling RefuseSilently() { return {false, true, Text::DownloadBusy}; }
};

// The rule itself, for the state the window is in.
struct CommandState {
    bool connected = false;
    bool connecting = false;
    int rowCount = 0;
    Activity activity;
};
Ruling CommandRuling(Command command, const CommandState& state);

// Capacity: the line under the list (after the folder, the connection, the verification chosen
// or the erase time a module showed changed it).
enum class Change { Connection, Counter, Folder, DeviceId, Capacity };

class MainWindowModel {
  public:
    using Observer = std::function<void(Change)>;

    // `settingsPath`: settings.ini, where the completion counter lives; empty keeps it in memory.
    explicit MainWindowModel(std::string settingsPath = {});

    void Observe(Observer observer) { observers_.push_back(std::move(observer)); }

    // The rule, with the facts the window's other parts own.
    Ruling MayRun(Command command) const;
    // 退出 and the close box ask this first while a download runs: a stray click must not stop
    // a module half written.
    std::optional<Text> ExitQuestion() const;
    void SetActivityProbe(std::function<Activity()> probe) { activity_ = std::move(probe); }

    // The connection.
    bool Connected() const { return connected_; }
    bool Connecting() const { return connecting_; }
    const std::string& PortPath() const { return portPath_; }
    int PortBaud() const { return baud_; }
    bool NoHandshake() const { return noHandshake_; }
    const std::string& StatusText() const { return statusText_; }
    // Why the link went, as the status line's tip; empty after the operator's own disconnect.
    const std::string& StatusTip() const { return statusTip_; }
    // The first toolbar button: 设备连接, 取消连接 while connecting, 设备断开 once connected.
    std::string ConnectButtonText() const;
    // 录音下载, 下载停止, 放音测试, 设置 and 模块内容 follow the connection.
    bool ModuleCommandsEnabled() const { return connected_; }

    void BeginConnecting();
    void BeginCancelling();
    // The attempt's end on `portName`. A failed one leaves the window "未连接" with why as the
    // status line's tip, and returns why (what the operator is told); empty otherwise.
    std::string EndConnecting(const Connection& connection, const std::string& portName,
                              bool noHandshake, bool cancelled);
    // Back to "未连接", `reason` kept as the status line's tip.
    void SetDisconnected(const std::string& reason);
    // The no-handshake choice a port opened with (also when no module answered on it).
    void SetNoHandshake(bool noHandshake) { noHandshake_ = noHandshake; }

    // The device ID the play test and 模块内容 address: 1 until a settings write is applied.
    int CurrentDeviceId() const { return deviceId_; }
    void SetCurrentDeviceId(int id);

    // The recording folder and its listing.
    const std::string& RecordingFolder() const { return folder_; }
    const std::vector<ListedFile>& ListedFiles() const { return files_; }
    void ShowFolder(std::string folder, std::vector<ListedFile> files);
    void SetListedFiles(std::vector<ListedFile> files);
    void SetRecordingFolder(std::string folder);

    // The listing's plan: each row's cells in the list's plan columns, and the capacity line.
    const LayoutPlan& Plan() const { return plan_.Plan(); }
    PlanCells RowCells(std::size_t row) const { return plan_.Cells(row); }
    CapacityLine Capacity() const;
    // The verification the operator chose last, whose read-back the line counts.
    void SetVerifyMode(VerifyMode mode);
    // A module on `port` ended showing the erase time `measuredMs` (ModuleEnd::eraseMs): the
    // line counts it from now on, while the window stays connected to that port.
    void CountEraseTime(const std::string& port, std::optional<int> measuredMs);

    // The completion counter and this run's pass count.
    int CompletionCounter() const { return counter_; }
    int PassCount() const { return passCount_; }
    std::string CounterText() const;
    void LoadCounter();
    // A module is done: both go up, and the counter is saved so no way of ending loses it.
    void CountCompletedModule();
    void ResetCounter();
    void SetCompletionCounter(int counter);
    // Saves the counter. A failure is told once (CounterProblem) until a save works again.
    void SaveCounter();
    // "计数未能保存：<why>" after a failed save that has not been told yet; told once.
    std::string TakeCounterProblem();

  private:
    void Notify(Change change);

    std::vector<Observer> observers_;
    std::function<Activity()> activity_;
    std::string settingsPath_;
    bool connected_ = false;
    bool connecting_ = false;
    bool noHandshake_ = false;
    std::string portPath_;
    int baud_ = 0;
    std::string statusText_;
    std::string statusTip_;
    int deviceId_ = 1;
    std::string folder_;
    std::vector<ListedFile> files_;
    PlanModel plan_;
    VerifyMode verify_ = VerifyMode::Full;
    int counter_ = 0;
    int passCount_ = 0;
    bool saveFailureTold_ = false;
    std::string counterProblem_;
};

}  // namespace pellrun::ui
