// The main window's state as the operator walks it: connecting, failing, disconnecting, the
// counter kept in settings.ini, and the rule reading the window's own state.
#include "ui/main_window_model.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "core/settings/counter.h"
#include "tests/support/temp_folder.h"

namespace {

using namespace pellrun::ui;
using pellrun::Connection;
using pellrun::LinkError;

Connection Connected() {
    Connection connection;
    connection.result = 1;
    connection.portPath = "/dev/ttyUSB0";
    connection.portName = "ttyUSB0";
    connection.baud = 115200;
    return connection;
}

Connection NoModuleAnswered() {
    Connection connection;
    connection.link.error = LinkError::NoModule;
    connection.portPath = "/dev/ttyUSB0";
    connection.baud = 115200;
    return connection;
}

TEST(MainWindowModelTest, ConnectingShowsItsStatusButtonAndCommands) {
    MainWindowModel model;
    std::vector<std::string> statuses;
    model.Observe([&](Change change) {
        if (change == Change::Connection) statuses.push_back(model.StatusText());
    });
    EXPECT_EQ(model.StatusText(), "未连接");
    EXPECT_EQ(model.ConnectButtonText(), "设备连接");
    EXPECT_FALSE(model.ModuleCommandsEnabled());

    model.BeginConnecting();
    EXPECT_EQ(model.ConnectButtonText(), "取消连接");
    EXPECT_FALSE(model.MayRun(Command::DeviceSet));
    EXPECT_EQ(model.MayRun(Command::DeviceSet).refusal, Text::StillConnecting);

    EXPECT_EQ(model.EndConnecting(Connected(), "ttyUSB0", true, false), "");
    EXPECT_TRUE(model.Connected());
    EXPECT_TRUE(model.NoHandshake());
    EXPECT_TRUE(model.ModuleCommandsEnabled());
    EXPECT_EQ(model.ConnectButtonText(), "设备断开");
    EXPECT_EQ(model.PortPath(), "/dev/ttyUSB0");
    EXPECT_EQ(model.PortBaud(), 115200);
    EXPECT_EQ(statuses, (std::vector<std::string>{"正在连接…", "已连接上 ttyUSB0 115200"}));

    model.SetDisconnected("线路断开");
    EXPECT_FALSE(model.Connected());
    EXPECT_EQ(model.StatusText(), "未连接");
    EXPECT_EQ(model.StatusTip(), "线路断开");
    EXPECT_EQ(model.ConnectButtonText(), "设备连接");
}

TEST(MainWindowModelTest, TheStatusLineNamesThePortItsRateAndWhetherAnswersAreRead) {
    const struct {
        bool noHandshake;
        int baud;
        const char* status;
    } cases[] = {{false, 115200, "已连接上 ttyUSB0 115200"},
                 {true, 9600, "尝试连接状态 ttyUSB0 9600"}};
    for (const auto& c : cases) {
        MainWindowModel model;
        model.BeginConnecting();
        Connection connection = Connected();
        connection.noHandshake = c.noHandshake;
        connection.baud = c.baud;
        EXPECT_EQ(model.EndConnecting(connection, "ttyUSB0", c.noHandshake, false), "");
        EXPECT_EQ(model.StatusText(), c.status);
    }
}

TEST(MainWindowModelTest, AFailedAttemptSaysWhyAndKeepsIt) {
    MainWindowModel model;
    model.BeginConnecting();
    const std::string why = model.EndConnecting(NoModuleAnswered(), "ttyUSB0", true, false);
    // What to check, not a bare "未找到设备" with no way forward.
    for (const char* check : {"未找到设备", "串口", "接线", "模块是否上电", "低速", "无握手"})
        EXPECT_NE(why.find(check), std::string::npos) << check;
    EXPECT_FALSE(model.Connected());
    EXPECT_EQ(model.StatusTip(), why);
    // The port was opened: the next download's options follow what was chosen.
    EXPECT_TRUE(model.NoHandshake());
    EXPECT_EQ(model.MayRun(Command::PlayTest).refusal, Text::NotConnected);
}

TEST(MainWindowModelTest, ACancelledAttemptSaysNothing) {
    MainWindowModel model;
    model.BeginConnecting();
    model.BeginCancelling();
    EXPECT_EQ(model.StatusText(), "正在取消连接…");
    EXPECT_EQ(model.EndConnecting(NoModuleAnswered(), "ttyUSB0", true, true), "");
    EXPECT_EQ(model.StatusText(), "未连接");
    EXPECT_EQ(model.StatusTip(), "");
    EXPECT_FALSE(model.NoHandshake());
}

TEST(MainWindowModelTest, TheRuleSeesTheListAndTheWindowsParts) {
    MainWindowModel model;
    bool downloading = false;
    bool factoryRuns = false;
    model.SetActivityProbe([&] {
        Activity activity;
        activity.downloading = downloading;
        activity.factoryRuns = factoryRuns;
        return activity;
    });
    EXPECT_EQ(model.MayRun(Command::Download).refusal, Text::NoRecordings);
    model.ShowFolder("/rec", std::vector<pellrun::ListedFile>(2));
    EXPECT_EQ(model.MayRun(Command::Download).refusal, Text::NotConnected);
    model.EndConnecting(Connected(), "ttyUSB0", false, false);
    EXPECT_TRUE(model.MayRun(Command::Download));
    EXPECT_EQ(model.ExitQuestion(), std::nullopt);
    factoryRuns = true;  // 多路下载's sockets end with the window too
    EXPECT_EQ(model.ExitQuestion(), Text::ExitDuringDownload);
    factoryRuns = false;
    downloading = true;
    EXPECT_EQ(model.MayRun(Command::OpenFolder).refusal, Text::DownloadBusy);
    EXPECT_EQ(model.ExitQuestion(), Text::ExitDuringDownload);
}

TEST(MainWindowModelTest, TheCounterIsSavedWithEachModuleAndOnReset) {
    pellrun::testing::TempFolder folder;
    const std::string settings = (folder.Path() / "settings.ini").string();
    {
        MainWindowModel model(settings);
        model.LoadCounter();
        EXPECT_EQ(model.CounterText(), "已下载完成次数：0");
        model.CountCompletedModule();
        model.CountCompletedModule();
        EXPECT_EQ(model.PassCount(), 2);
        EXPECT_EQ(pellrun::LoadCounter(settings), 2);
    }
    MainWindowModel next(settings);
    next.LoadCounter();
    EXPECT_EQ(next.CounterText(), "已下载完成次数：2");
    EXPECT_EQ(next.PassCount(), 0);
    next.ResetCounter();
    EXPECT_EQ(pellrun::LoadCounter(settings), 0);
}

TEST(MainWindowModelTest, AFailedCounterSaveIsToldOnceUntilASaveWorks) {
    pellrun::testing::TempFolder folder;
    // A folder where the file should be: no write can replace it.
    const std::filesystem::path settings = folder.Path() / "settings.ini";
    std::filesystem::create_directory(settings);
    MainWindowModel model(settings.string());
    model.CountCompletedModule();
    const std::string problem = model.TakeCounterProblem();
    EXPECT_EQ(problem.rfind("计数未能保存：", 0), 0u) << problem;
    model.CountCompletedModule();
    EXPECT_EQ(model.TakeCounterProblem(), "");
    std::filesystem::remove(settings);
    model.CountCompletedModule();
    EXPECT_EQ(model.TakeCounterProblem(), "");
    EXPECT_EQ(pellrun::LoadCounter(settings.string()), 3);
}

}  // namespace

namespace pellrun::ui {
namespace {

TEST(RowsToConvert, OnlyRowsRefusedForTheirFormatAreWorthConverting) {
    struct Case {
        std::vector<Verdict> verdicts;
        bool toConvert;
    };
    const Case cases[] = {
        {{}, false},
        {{Verdict::Accepted, Verdict::Accepted}, false},
        {{Verdict::Accepted, Verdict::Unreadable}, false},
        {{Verdict::Accepted, Verdict::Refused}, true},
        {{Verdict::Unreadable, Verdict::Refused, Verdict::Accepted}, true},
    };
    for (const Case& c : cases) {
        LayoutPlan plan;
        for (Verdict verdict : c.verdicts) {
            PlannedRow row;
            row.verdict = verdict;
            plan.rows.push_back(row);
        }
        EXPECT_EQ(HasRowsToConvert(plan), c.toConvert) << c.verdicts.size();
    }
}

}  // namespace
}  // namespace pellrun::ui
