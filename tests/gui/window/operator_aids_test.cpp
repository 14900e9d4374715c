// What the window does for its operators beyond the fixed layout: remembered choices, the
// per-channel shortcut, the reset question, message icons, window hints and small screens.
#include <gmock/gmock.h>

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>

#include "core/settings/counter.h"
#include "gui/about_dlg.h"
#include "gui/channel_set_dlg.h"
#include "gui/device_set_dlg.h"
#include "gui/help_dlg.h"
#include "gui/play_test_dlg.h"
#include "gui/remembered.h"
#include "tests/gui/window/window_fixture.h"

namespace pellrun::testing {
namespace {

using OperatorAidsTest = WindowTest;

TEST_F(OperatorAidsTest, ConnectDialogOffersThePortAndOptionsLastConfirmed) {
    StartModule();
    WriteSettings("[DATA]\nRunTime=7\n");
    const QString port = QString::fromStdString(module_->PortPath());
    Connect(port, /*lowSpeed=*/true, /*noHandshake=*/true);
    ASSERT_EQ(Window().Connected(), 1);

    CConnectDlg again;
    EXPECT_EQ(again.PortList()->currentText(), port);
    EXPECT_TRUE(again.LowSpeedBox()->isChecked());
    EXPECT_TRUE(again.NoHandshakeBox()->isChecked());
    // The counter's section and ours side by side in the one file.
    const std::string path = QFile::encodeName(SettingsPath()).toStdString();
    EXPECT_EQ(LoadCounter(path), 7);
    EXPECT_EQ(LoadRememberedChoices(path).port, port.toStdString());
    EXPECT_TRUE(ReadSettings().startsWith("[DATA]\nRunTime=7\n[Pellrun]\n"))
        << ReadSettings().toStdString();
}

TEST_F(OperatorAidsTest, LastFolderIsRemembered) {
    AddRecordings({300});
    EXPECT_EQ(LoadRemembered().folder, folder_.Path().string());
    chosenFolder_.clear();  // cancelled: the remembered folder stays
    Window().OnCommand(kCmdOpenFolder);
    EXPECT_EQ(LoadRemembered().folder, folder_.Path().string());
}

TEST_F(OperatorAidsTest, ShortcutOpensThePerChannelDialog) {
    Window().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Window()));
    answers_.Add<CChannelSetDlg>([](CChannelSetDlg& dialog) { dialog.close(); });
    QTest::keyClick(&Window(), Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(answers_.AllAnswered());
    EXPECT_THAT(Window().Menu()->actions(), ::testing::SizeIs(3));  // the menu stays as it is

    CHelpDlg help;
    const auto* line = help.findChild<QLabel*>(QStringLiteral("channelShortcut"));
    ASSERT_NE(line, nullptr);
    EXPECT_TRUE(line->text().contains(QStringLiteral("Ctrl+Shift+C")));
}

TEST_F(OperatorAidsTest, TraceItemWritesEveryTransferToTheFileChosenOnce) {
    StartModule();
    const QString tracePath = exeDirectory_.path() + "/trace.txt";
    int asked = 0;
    OperatorHooks hooks = SetOperatorHooks({});
    hooks.chooseTraceFile = [&] {
        ++asked;
        return tracePath;
    };
    SetOperatorHooks(hooks);
    QAction* item = Window().TraceAction();
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->text(), QStringLiteral("记录通信到文件…"));
    item->setChecked(true);
    ASSERT_NE(Window().TraceSink(), nullptr);
    ConnectToModule();
    item->setChecked(false);
    EXPECT_EQ(Window().TraceSink(), nullptr);
    item->setChecked(true);  // the file is remembered: not asked again
    item->setChecked(false);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(LoadRemembered().traceFile, tracePath.toStdString());

    QFile file(tracePath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString trace = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(
        trace.contains(QStringLiteral("\t->\t8\t01 06 00 09 00 00 59 C8\thandshake preamble\n")))
        << trace.toStdString();
    EXPECT_TRUE(trace.contains(QStringLiteral("\tpause 500 ms\n")));
    EXPECT_TRUE(trace.contains(QStringLiteral("\thandshake answer")));
}

TEST_F(OperatorAidsTest, ResetAsksFirst) {
    WriteSettings("[DATA]\nRunTime=9\n");
    answer_ = false;
    Window().ResetButton()->click();
    EXPECT_EQ(questions_, QStringList({"是否将已下载完成次数清零？"}));
    EXPECT_EQ(Window().CompletionCounter(), 9);
    EXPECT_EQ(ReadSettings(), QByteArray("[DATA]\nRunTime=9\n"));
    answer_ = true;
    Window().ResetButton()->click();
    EXPECT_EQ(Window().CompletionCounter(), 0);
    EXPECT_EQ(ReadSettings(), QByteArray("[DATA]\nRunTime=0\n"));
}

TEST_F(OperatorAidsTest, FailuresWarnAndCompletionsInform) {
    struct Case {
        const char* text;
        MessageKind kind;
    };
    const Case cases[] = {
        {"打开串口失败", MessageKind::Warning},
        {"未找到设备", MessageKind::Warning},
        {"与设备握手失败,请重新连接!", MessageKind::Warning},
        {"请先进行设备连接", MessageKind::Warning},
        {"打开串口为空，请连接串口", MessageKind::Warning},
        {"设备ID:0xF0 已被系统占用，请换用其他ID", MessageKind::Warning},
        {"读取失败，显示的是默认值", MessageKind::Warning},
        {"请输入1到240之间的整数", MessageKind::Warning},
        {"设置完成", MessageKind::Information},
        {"读取完成", MessageKind::Information},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MessageKindOf(QString::fromUtf8(c.text)), c.kind) << c.text;

    std::vector<MessageKind> kinds;
    OperatorHooks hooks = SetOperatorHooks({});
    hooks.messageKind = [&](const QString&, MessageKind kind) { kinds.push_back(kind); };
    SetOperatorHooks(hooks);
    ShowMessage(nullptr, QStringLiteral("未找到设备"));
    ShowMessage(nullptr, QStringLiteral("下载失败"), MessageKind::Error);
    EXPECT_EQ(kinds, (std::vector<MessageKind>{MessageKind::Warning, MessageKind::Error}));
    EXPECT_EQ(captions_, QStringList({"Pellrun", "Pellrun"}));
}

TEST_F(OperatorAidsTest, MainWindowCannotBeMaximizedAndDialogsHaveOnlyACloseBox) {
    EXPECT_FALSE(Window().windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(Window().minimumSize(), Window().maximumSize());
    EXPECT_TRUE(Window().PathBox()->isReadOnly());
    CConnectDlg connect;
    CDeviceSetDlg device;
    CChannelSetDlg channels;
    CPlayTestDlg play;
    CHelpDlg help;
    CAboutDlg about;
    for (QDialog* dialog :
         std::initializer_list<QDialog*>{&connect, &device, &channels, &play, &help, &about}) {
        SCOPED_TRACE(dialog->windowTitle().toStdString());
        const Qt::WindowFlags flags = dialog->windowFlags();
        EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
        EXPECT_FALSE(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint |
                              Qt::WindowContextHelpButtonHint));
    }
}

// 1366 × 768 at 125 % and 150 %: what the screen offers in logical pixels, less a task bar.
TEST_F(OperatorAidsTest, WindowFitsSmallScaledScreens) {
    const QSize screens[] = {{1093, 574}, {910, 472}};
    for (const QSize& available : screens) {
        SCOPED_TRACE(available.height());
        CMainDlg window;
        window.FitToScreen(available);
        EXPECT_LE(window.width() + 16, available.width());
        EXPECT_LE(window.height() + 48, available.height());
        const QRect client(QPoint(0, 0), window.size());
        const QRect list = window.RecordingList()->geometry();
        const int listBottom = window.RecordingList()->mapTo(&window, QPoint(0, list.height())).y();
        for (QWidget* bottom : {static_cast<QWidget*>(window.StatusLabel()),
                                static_cast<QWidget*>(window.CounterLabel()),
                                static_cast<QWidget*>(window.ResetButton())}) {
            const QRect inWindow(bottom->mapTo(&window, QPoint(0, 0)), bottom->size());
            EXPECT_TRUE(client.contains(inWindow)) << bottom->objectName().toStdString();
            EXPECT_GE(inWindow.top(), listBottom) << bottom->objectName().toStdString();
        }
        EXPECT_GE(list.height(), 120);
    }
    CMainDlg roomy;
    roomy.FitToScreen(QSize(1920, 1040));
    EXPECT_EQ(roomy.size(), QSize(800, 600));
}

}  // namespace
}  // namespace pellrun::testing
