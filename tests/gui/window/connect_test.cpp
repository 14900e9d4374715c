// "设备连接": the connect dialog, the three handshakes, the status text and the toolbar.
#include <gmock/gmock.h>

#include <QElapsedTimer>
#include <QLabel>
#include <QSignalSpy>
#include <QToolButton>

#include "tests/gui/window/window_fixture.h"
#include "ui/link_texts.h"

namespace pellrun::testing {
namespace {

using ConnectTest = WindowTest;

// The commands whose buttons are enabled exactly while a device is connected. Connecting and
// opening a folder stay available in both states and are checked apart.
constexpr int kFollowers[] = {kCmdDownload, kCmdDownloadStop, kCmdPlayTest, kCmdDeviceSet};

void ExpectButtons(CMainDlg& window, bool connected) {
    EXPECT_EQ(window.ToolbarButton(0)->text(),
              connected ? QStringLiteral("设备断开") : QStringLiteral("设备连接"));
    for (int command : kFollowers)
        EXPECT_EQ(window.IsToolbarButtonEnabled(command), connected);
    EXPECT_TRUE(window.IsToolbarButtonEnabled(kCmdDeviceConnect));
    EXPECT_TRUE(window.IsToolbarButtonEnabled(kCmdOpenFolder));
}

TEST_F(ConnectTest, DialogAtOpening) {
    CConnectDlg dialog;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("连接设备"));
    // The list depends on the machine, so the expectation is built from CandidatePorts at run
    // time, in the same order. With no ports at all the combo box has index -1.
    QStringList expected;
    for (const std::string& port : CandidatePorts())
        expected << QString::fromStdString(port);
    QStringList listed;
    for (int i = 0; i < dialog.PortList()->count(); ++i)
        listed << dialog.PortList()->itemText(i);
    EXPECT_EQ(listed, expected);
    EXPECT_EQ(dialog.PortList()->currentIndex(), expected.isEmpty() ? -1 : 0);
    EXPECT_TRUE(dialog.PortList()->isEditable());
    EXPECT_EQ(dialog.ModelList()->count(), 1);
    EXPECT_EQ(dialog.ModelList()->currentText(), QStringLiteral("Zelmo型"));
    EXPECT_EQ(dialog.LowSpeedBox()->text(), QStringLiteral("低速"));
    EXPECT_EQ(dialog.NoHandshakeBox()->text(), QStringLiteral("无握手"));
    EXPECT_FALSE(dialog.LowSpeedBox()->isChecked());
    EXPECT_FALSE(dialog.NoHandshakeBox()->isChecked());
    EXPECT_EQ(dialog.OkButton()->text(), QStringLiteral("确定"));
    EXPECT_EQ(dialog.CancelButton()->text(), QStringLiteral("取消"));
    dialog.show();
    // Keyboard focus is settled only once the window is really on screen, so the focus check has
    // to wait for that.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_EQ(QApplication::focusWidget(), dialog.ModelList());
}

// Every way out of the dialog but a confirmed port leaves the window as it was.
TEST_F(ConnectTest, DialogClosedWithoutAPort) {
    // close acts on the open dialog as a user would; messages is what must be shown as a result,
    // empty for a plain cancel.
    struct Way {
        const char* name;
        std::function<void(CConnectDlg&)> close;
        QStringList messages;
    };
    const Way ways[] = {
        {"取消", [](CConnectDlg& d) { d.CancelButton()->click(); }, {}},
        {"Esc", [](CConnectDlg& d) { QTest::keyClick(&d, Qt::Key_Escape); }, {}},
        {"close box", [](CConnectDlg& d) { d.close(); }, {}},
        {"确定 with an empty port field",
         [](CConnectDlg& d) {
             d.PortList()->setEditText(QString());
             d.OkButton()->click();
         },
         {"打开串口为空，请连接串口"}},
        {"Enter with blanks in the port field",
         [](CConnectDlg& d) {
             d.PortList()->setEditText(QStringLiteral("  "));
             QTest::keyClick(d.PortList(), Qt::Key_Return);
         },
         {"打开串口为空，请连接串口"}},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        messages_.clear();
        // The answer is queued before the command runs, because the dialog is modal and is handled
        // while RunConnectCommand is still inside it.
        answers_.Add<CConnectDlg>(way.close);
        RunConnectCommand();
        EXPECT_TRUE(answers_.AllAnswered());
        EXPECT_EQ(messages_, way.messages);
        EXPECT_FALSE(Window().Connected());
        EXPECT_EQ(Window().StatusLabel()->text(), QStringLiteral("未连接"));
        // The path stays empty: text typed into a dialog that is not confirmed with a usable port
        // is not taken over.
        EXPECT_EQ(Window().PortPath(), "");
        ExpectButtons(Window(), false);
    }
}

// An empty status means the attempt must fail, and the test derives its connected flag from that.
// The handshakes count is compared only when noHandshake is false.
struct ConnectCase {
    const char* name;
    std::vector<zelmo::Fault> faults;
    bool lowSpeed;
    bool noHandshake;
    const char* status;  // %1 the port, %2 the rate; empty: not connected
    int baud;
    QStringList messages;
    int handshakes;  // queries the module saw
};

TEST_F(ConnectTest, ConnectsOrSaysWhy) {
    const QString wrong = QStringLiteral("与设备握手失败,请重新连接!");
    const QString notFound = QString::fromUtf8(ui::kNoModuleText);
    const ConnectCase cases[] = {
        {"a module answers", {}, false, false, "已连接上 %1 %2", 115200, {}, 1},
        {"低速", {}, true, false, "已连接上 %1 %2", 9600, {}, 1},
        {"无握手 on a silent line",
         {{zelmo::FaultKind::Silent}},
         false,
         true,
         "尝试连接状态 %1 %2",
         115200,
         {},
         1},
        {"an answer only at the third try",
         {{zelmo::FaultKind::AnswerFromNth, 3}},
         false,
         false,
         "已连接上 %1 %2",
         115200,
         {},
         3},
        {"a silent line", {{zelmo::FaultKind::Silent}}, false, false, "", 115200, {notFound}, 3},
        {"a wrong answer",
         {{zelmo::FaultKind::WrongHandshake}},
         false,
         false,
         "",
         115200,
         {wrong, wrong, wrong, notFound},
         3},
    };
    for (const ConnectCase& c : cases) {
        SCOPED_TRACE(c.name);
        zelmo::Options options;
        options.faults = c.faults;
        StartModule(options);
        const QString port = QString::fromStdString(module_->PortPath());
        messages_.clear();
        window_.reset();

        Connect(port, c.lowSpeed, c.noHandshake);

        const bool connected = *c.status != '\0';
        EXPECT_EQ(messages_, c.messages);
        EXPECT_EQ(Window().Connected(), connected);
        EXPECT_EQ(Window().PortPath(), PortPath(port.toStdString()));
        EXPECT_EQ(Window().PortBaud(), c.baud);
        EXPECT_EQ(Window().Model().NoHandshake(), c.noHandshake);
        EXPECT_EQ(Window().StatusLabel()->text(),
                  connected ? QString::fromUtf8(c.status).arg(port).arg(c.baud)
                            : QStringLiteral("未连接"));
        ExpectButtons(Window(), connected);
        if (!c.noHandshake) {
            EXPECT_EQ(module_->HandshakeCount(), c.handshakes);
        }
        // The port stays open only when connected.
        EXPECT_EQ(Window().Port().IsOpen(), connected);
        Window().Port().CloseComPort();
        module_->Stop();
    }
}

// The window's settings exchanges read the module's answers as the last connection chose:
// none after a connection without handshake.
TEST_F(ConnectTest, SettingsReadsFollowTheConnectionsNoHandshakeChoice) {
    StartModule();
    const QString port = QString::fromStdString(module_->PortPath());
    for (const bool noHandshake : {true, false}) {
        SCOPED_TRACE(noHandshake);
        Connect(port, false, noHandshake);
        ASSERT_TRUE(Window().Connected());
        const ConfigReadStatus status = Window().Module().ReadSettings(nullptr).status;
        EXPECT_EQ(status == ConfigReadStatus::Skipped, noHandshake);
        Window().Port().CloseComPort();
        Window().Model().SetDisconnected({});
    }
}

TEST_F(ConnectTest, NoSuchPort) {
    Connect(QStringLiteral("/nonexistent/ttyNothing"), true, true);
    ASSERT_EQ(messages_.size(), 1);
    // The Part's text first, then the port, the OS's reason and what to do.
    EXPECT_TRUE(messages_[0].startsWith(
        QStringLiteral("打开串口失败\n端口：/nonexistent/ttyNothing\n原因：端口不存在（")))
        << messages_[0].toStdString();
    EXPECT_FALSE(Window().Connected());
    EXPECT_EQ(Window().PortPath(), "/nonexistent/ttyNothing");
    EXPECT_EQ(Window().PortBaud(), 9600);
    EXPECT_FALSE(Window().Model().NoHandshake());  // not taken when the port did not open
    EXPECT_EQ(Window().StatusLabel()->text(), QStringLiteral("未连接"));
    ExpectButtons(Window(), false);
}

// The handshake runs off the window thread: while a silent module is tried (about 2.5 s) the
// window's events keep being served, the status says so and the connect button offers to give
// up; the attempt then ends as before, with "未找到设备".
TEST_F(ConnectTest, WindowKeepsAnsweringWhileConnectingToASilentModule) {
    zelmo::Options options;
    options.faults = {{zelmo::FaultKind::Silent}};
    StartModule(options);
    answers_.Add<CConnectDlg>([this](CConnectDlg& dialog) {
        dialog.PortList()->setEditText(QString::fromStdString(module_->PortPath()));
        dialog.OkButton()->click();
    });
    answers_.Add<CConnectDlg>([](CConnectDlg& dialog) { dialog.CancelButton()->click(); });
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(20);
    QSignalSpy ended(&Window(), &CMainDlg::ConnectEnded);

    Window().CommandAction(kCmdDeviceConnect)->trigger();
    EXPECT_TRUE(Window().Connecting());
    EXPECT_EQ(Window().StatusLabel()->text(), QStringLiteral("正在连接…"));
    EXPECT_EQ(Window().ToolbarButton(0)->text(), QStringLiteral("取消连接"));
    ASSERT_TRUE(ended.wait(15000));
    // A window frozen for the handshakes would have served the ticker once or twice.
    EXPECT_GT(ticks, 20);
    ASSERT_TRUE(WaitFor([this] { return answers_.AllAnswered(); }));
    EXPECT_EQ(messages_, QStringList({QString::fromUtf8(ui::kNoModuleText)}));
    EXPECT_EQ(Window().StatusLabel()->text(), QStringLiteral("未连接"));
    ExpectButtons(Window(), false);
}

// "取消连接" gives up: no message, the port closed, the window at "未连接".
TEST_F(ConnectTest, ConnectingCanBeCancelled) {
    zelmo::Options options;
    options.faults = {{zelmo::FaultKind::Silent}};
    StartModule(options);
    // Just one answer is queued: a cancelled attempt, unlike a failed one, must not bring the
    // connect dialog back.
    answers_.Add<CConnectDlg>([this](CConnectDlg& dialog) {
        dialog.PortList()->setEditText(QString::fromStdString(module_->PortPath()));
        dialog.OkButton()->click();
    });
    QSignalSpy ended(&Window(), &CMainDlg::ConnectEnded);
    Window().CommandAction(kCmdDeviceConnect)->trigger();
    ASSERT_TRUE(Window().Connecting());

    QElapsedTimer cancelling;
    cancelling.start();
    // The same command does three jobs by state: it connects when idle, cancels while an attempt
    // runs and disconnects once connected.
    Window().CommandAction(kCmdDeviceConnect)->trigger();
    EXPECT_EQ(Window().StatusLabel()->text(), QStringLiteral("正在取消连接…"));
    ASSERT_TRUE(ended.wait(15000));
    // The handshake's waits end on the cancel; running out its three tries takes over 2 s.
    EXPECT_LT(cancelling.elapsed(), 1500);
    EXPECT_FALSE(Window().Connecting());
    EXPECT_TRUE(messages_.isEmpty());
    EXPECT_FALSE(Window().Port().IsOpen());
    EXPECT_FALSE(Window().Connected());
    EXPECT_EQ(Window().StatusLabel()->text(), QStringLiteral("未连接"));
    ExpectButtons(Window(), false);
}

TEST_F(ConnectTest, DisconnectAsksFirst) {
    StartModule();
    ConnectToModule();
    Window().HandshakeLabel()->setText(QStringLiteral("x"));

    // The fixture answers the question with no, and the connection must survive untouched.
    answer_ = false;
    Window().CommandAction(kCmdDeviceConnect)->trigger();
    EXPECT_EQ(questions_, QStringList({"是否断开连接？"}));
    EXPECT_TRUE(Window().Connected());
    ExpectButtons(Window(), true);

    answer_ = true;
    Window().CommandAction(kCmdDeviceConnect)->trigger();
    // questions_ is not cleared between the two attempts, so 2 means the second one asked once
    // more.
    EXPECT_EQ(questions_.size(), 2);
    EXPECT_FALSE(Window().Connected());
    EXPECT_EQ(Window().StatusLabel()->text(), QStringLiteral("未连接"));
    ExpectButtons(Window(), false);
    EXPECT_FALSE(Window().HandshakeLabel()->isVisible());
    EXPECT_FALSE(Window().Port().IsOpen());
    EXPECT_TRUE(messages_.isEmpty());

    // Connecting again works and keeps the handshake label hidden.
    ConnectToModule();
    ExpectButtons(Window(), true);
    EXPECT_FALSE(Window().HandshakeLabel()->isVisible());
}

}  // namespace
}  // namespace pellrun::testing
