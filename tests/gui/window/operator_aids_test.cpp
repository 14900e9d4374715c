// What the window does for its operators beyond the fixed layout: remembered choices, the
// per-channel shortcut, the reset question, message icons, window hints and small screens.
#include <gmock/gmock.h>

#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>

#include "core/config/config_block.h"
#include "core/config/dialog_mapping.h"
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

// The choices are saved by one connection and read back by a new dialog. They share a settings
// file with the download counter, so the test also checks that neither section damages the other.
TEST_F(OperatorAidsTest, ConnectDialogOffersThePortAndOptionsLastConfirmed) {
    StartModule();
    // Seeded before connecting, so that the later checks show the counter section surviving the
    // save of the connection choices.
    WriteSettings("[DATA]\nRunTime=7\n");
    const QString port = QString::fromStdString(module_->PortPath());
    Connect(port, /*lowSpeed=*/true, /*noHandshake=*/true);
    ASSERT_TRUE(Window().Connected());

    // Built without arguments and never shown: the port and both boxes must be filled in by the
    // constructor from the stored choices.
    CConnectDlg again;
    EXPECT_EQ(again.PortList()->currentText(), port);
    EXPECT_TRUE(again.LowSpeedBox()->isChecked());
    EXPECT_TRUE(again.NoHandshakeBox()->isChecked());
    // The counter's section and ours side by side in the one file.
    const std::string path = QFile::encodeName(SettingsPath()).toStdString();
    EXPECT_EQ(LoadCounter(path), 7);
    EXPECT_EQ(LoadRememberedChoices(path).port, port.toStdString());
    // Fixes the order too: the counter's section stays first and unchanged, and the remembered
    // choices follow it.
    EXPECT_TRUE(ReadSettings().startsWith("[DATA]\nRunTime=7\n[Pellrun]\n"))
        << ReadSettings().toStdString();
}

// AddRecordings already leaves its folder open in the window, so the folder is expected to be
// stored before the command runs. The command then gets an empty answer, which must not overwrite
// it.
TEST_F(OperatorAidsTest, LastFolderIsRemembered) {
    AddRecordings({300});
    EXPECT_EQ(LoadRemembered().folder, folder_.Path().string());
    chosenFolder_.clear();  // cancelled: the remembered folder stays
    Window().CommandAction(kCmdOpenFolder)->trigger();
    EXPECT_EQ(LoadRemembered().folder, folder_.Path().string());
}

TEST_F(OperatorAidsTest, ShortcutOpensThePerChannelDialog) {
    Window().activateWindow();
    // Qt delivers shortcuts only to the active window, so a key sent before activation could be
    // lost.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Window()));
    // Queued before the key press because the dialog opens and closes inside keyClick; nothing
    // waits for it afterwards.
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
        trace.contains(QStringLiteral("\t->\t8\thandshake preamble\t01 06 00 09 00 00 59 C8\n")))
        << trace.toStdString();
    EXPECT_TRUE(trace.contains(QStringLiteral("\tpause 500 ms\t\n")));
    EXPECT_TRUE(trace.contains(QStringLiteral("\thandshake answer")));
}

// One run of the command has to use up both queued answers, which happens only if the dialog
// returns by itself after the port fails to open.
TEST_F(OperatorAidsTest, ConnectDialogComesBackAfterAFailureToCorrectThePort) {
    StartModule();
    QString offered;
    answers_.Add<CConnectDlg>([](CConnectDlg& dialog) {
        dialog.PortList()->setEditText(QStringLiteral("/nonexistent/ttyNothing"));
        dialog.LowSpeedBox()->setChecked(true);
        dialog.OkButton()->click();
    });
    // The second dialog must offer what was just tried, the wrong port and the low speed box
    // included, so that the operator corrects the entry instead of starting again. Both are put
    // right here before OK, since the module is then connected at normal speed.
    answers_.Add<CConnectDlg>([&](CConnectDlg& dialog) {
        offered = dialog.PortList()->currentText();
        EXPECT_TRUE(dialog.LowSpeedBox()->isChecked());
        dialog.PortList()->setEditText(QString::fromStdString(module_->PortPath()));
        dialog.LowSpeedBox()->setChecked(false);
        dialog.OkButton()->click();
    });
    RunConnectCommand();
    EXPECT_TRUE(answers_.AllAnswered());
    EXPECT_EQ(offered, QStringLiteral("/nonexistent/ttyNothing"));
    // Exactly one message: the failure is reported and the successful second try adds nothing. It
    // is an ASSERT because the next line indexes the list.
    ASSERT_EQ(messages_.size(), 1);
    // Only the first line of the message is compared; the detail after the line break is left
    // open.
    EXPECT_TRUE(messages_[0].startsWith(QStringLiteral("打开串口失败\n")));
    EXPECT_TRUE(Window().Connected());
}

// Opening on a connected module fills the fields from its block, so 设置 keeps what was not
// touched; a failed read keeps the defaults and says so.
TEST_F(OperatorAidsTest, SettingsDialogsStartFromTheModule) {
    struct Case {
        const char* name;
        std::vector<zelmo::Fault> faults;
        const char* rate;
        const char* id;
        QStringList messages;
    };
    // Both cases write the same block, rate position 5, relay position 1 and device id 5. Only the
    // first may show it, as 57600 BPS and 5; with the short answer the dialogs must stay at 9600
    // BPS and 1.
    const Case cases[] = {
        {"module read", {}, "57600 BPS", "5", {}},
        {"read fails",
         {{zelmo::FaultKind::ShortConfigAnswer}},
         "9600 BPS",
         "1",
         {"读取失败，显示的是默认值"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        window_.reset();
        zelmo::Options options;
        options.faults = c.faults;
        StartModule(options);
        ConnectToModule();
        {
            pellrun::DeviceSettingsPositions positions;
            positions.rate = 5;
            positions.relayMode = 1;
            // The braces matter: the exchange lock is released at their end, before a dialog opens
            // and reads the block through the same port.
            const auto exchange = Window().Port().LockExchange();
            // Written straight to the module, not through a dialog, so the values can reach the
            // fields only by being read back.
            ASSERT_TRUE(WriteDeviceSettingsBlock(Window().Port(),
                                                 pellrun::DeviceSettingsBlock(positions, 5)));
        }
        // Drops whatever connecting reported, because the messages are compared as a whole list
        // below.
        messages_.clear();
        QString rate, id, relay;
        answers_.Add<CDeviceSetDlg>([&](CDeviceSetDlg& dialog) {
            // The read runs after the dialog has opened, so the fields change later. Both
            // conditions are needed: in the good case the message list is empty from the start and
            // only the id shows the arrival, while in the failing case the id is already 1 and
            // only the message does.
            WaitFor(
                [&] { return dialog.DeviceIdEdit()->text() == c.id && messages_ == c.messages; },
                5000);
            rate = dialog.RateList()->currentText();
            id = dialog.DeviceIdEdit()->text();
            relay = dialog.RelayModeList()->currentText();
            dialog.close();
        });
        Window().CommandAction(kCmdDeviceSet)->trigger();
        EXPECT_EQ(rate, QString::fromUtf8(c.rate));
        EXPECT_EQ(id, QString::fromUtf8(c.id));
        // Relay position 1 reads 可控 and the default reads 自动, so this field also tells a read
        // block from a default one.
        EXPECT_EQ(relay, c.messages.isEmpty() ? QStringLiteral("可控") : QStringLiteral("自动"));
        EXPECT_EQ(messages_, c.messages);

        // The channel dialog does its own read and reports its own failure, so the first dialog's
        // message must not count for it.
        messages_.clear();
        answers_.Add<CChannelSetDlg>([&](CChannelSetDlg& dialog) {
            WaitFor(
                [&] { return dialog.DeviceIdEdit()->text() == c.id && messages_ == c.messages; },
                5000);
            rate = dialog.RateList()->currentText();
            dialog.close();
        });
        Window().CommandAction(kCmdChannelSet)->trigger();
        EXPECT_EQ(rate, QString::fromUtf8(c.rate));
        EXPECT_EQ(messages_, c.messages);
        // The window goes first, so that nothing of it still uses the port when the module stops.
        window_.reset();
        module_->Stop();
    }
}

// Unlike the play test command, this one does not refuse without a connection: the dialog opens
// with its defaults and no message appears.
TEST_F(OperatorAidsTest, SettingsDialogsOpenWithDefaultsWhenNotConnected) {
    answers_.Add<CDeviceSetDlg>([&](CDeviceSetDlg& dialog) {
        QCoreApplication::processEvents();  // what the opening queued, had it been connected
        EXPECT_EQ(dialog.DeviceIdEdit()->text(), QStringLiteral("1"));
        dialog.close();
    });
    Window().CommandAction(kCmdDeviceSet)->trigger();
    EXPECT_TRUE(messages_.isEmpty());
}

TEST_F(OperatorAidsTest, ResetAsksFirst) {
    // Put in place before the window is first used here; the 9 expected below comes from this
    // file.
    WriteSettings("[DATA]\nRunTime=9\n");
    answer_ = false;
    Window().ResetButton()->click();
    EXPECT_EQ(questions_, QStringList({"是否将已下载完成次数清零？"}));
    EXPECT_EQ(Window().CompletionCounter(), 9);
    // Compared byte for byte: a refused reset must leave the file exactly as it was, and not only
    // the number on screen.
    EXPECT_EQ(ReadSettings(), QByteArray("[DATA]\nRunTime=9\n"));
    answer_ = true;
    Window().ResetButton()->click();
    EXPECT_EQ(Window().CompletionCounter(), 0);
    // The zero is in the file right after the click, without waiting for the window to close.
    EXPECT_EQ(ReadSettings(), QByteArray("[DATA]\nRunTime=0\n"));
}

TEST_F(OperatorAidsTest, FailuresWarnAndCompletionsInform) {
    std::vector<MessageKind> kinds;
    OperatorHooks hooks = SetOperatorHooks({});
    hooks.messageKind = [&](const QString&, MessageKind kind) { kinds.push_back(kind); };
    SetOperatorHooks(hooks);
    ShowMessage(nullptr, ui::Notice::Warn("未找到设备"));
    ShowMessage(nullptr, QStringLiteral("下载失败"), MessageKind::Error);
    ShowMessage(nullptr, ui::Text::NotConnected);
    ShowMessage(nullptr, ui::Text::ReadDone);
    ShowMessage(nullptr, ui::Notice::Inform("报表已生成"));
    EXPECT_EQ(kinds, (std::vector<MessageKind>{MessageKind::Warning, MessageKind::Error,
                                               MessageKind::Warning, MessageKind::Information,
                                               MessageKind::Information}));
    EXPECT_EQ(captions_, QStringList({"Pellrun", "Pellrun", "Pellrun", "Pellrun", "Pellrun"}));
}

TEST_F(OperatorAidsTest, MainWindowGrowsAndDialogsHaveOnlyACloseBox) {
    EXPECT_TRUE(Window().windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(Window().minimumSize(), QSize(800, 600));
    EXPECT_TRUE(Window().PathBox()->isReadOnly());
    CConnectDlg connect;
    CDeviceSetDlg device(Window().Module());
    CChannelSetDlg channels(Window().Module());
    CPlayTestDlg play(Window().Module(), 1);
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
    // For example 768 / 1.25 is about 614, less 40 for the task bar gives 574; 768 / 1.5 is 512,
    // less 40 gives 472.
    const QSize screens[] = {{1093, 574}, {910, 472}};
    for (const QSize& available : screens) {
        SCOPED_TRACE(available.height());
        // A new window for each screen, so that the fit to one does not carry over to the next.
        CMainDlg window;
        window.FitToScreen(available);
        EXPECT_LE(window.width() + 16, available.width());
        // Window sizes leave out the frame, so 16 and 48 pixels are kept for borders and title
        // bar. On the first screen 574 - 48 leaves 526, below the usual minimum height of 600, so
        // FitToScreen has to give way on that minimum.
        EXPECT_LE(window.height() + 48, available.height());
        const QRect client(QPoint(0, 0), window.size());
        const QRect list = window.RecordingList()->geometry();
        // The first row below the list, in window coordinates. A widget whose top equals it
        // touches the list without overlapping.
        const int listBottom = window.RecordingList()->mapTo(&window, QPoint(0, list.height())).y();
        for (QWidget* bottom : {static_cast<QWidget*>(window.StatusLabel()),
                                static_cast<QWidget*>(window.CounterLabel()),
                                static_cast<QWidget*>(window.ResetButton())}) {
            const QRect inWindow(bottom->mapTo(&window, QPoint(0, 0)), bottom->size());
            EXPECT_TRUE(client.contains(inWindow)) << bottom->objectName().toStdString();
            EXPECT_GE(inWindow.top(), listBottom) << bottom->objectName().toStdString();
        }
        // The list gives up height to keep the bottom row visible, but it must remain usable.
        EXPECT_GE(list.height(), 120);
    }
    CMainDlg roomy;
    // Fitting only shrinks: a large screen leaves the window at its starting size.
    roomy.FitToScreen(QSize(1920, 1040));
    EXPECT_EQ(roomy.size(), QSize(800, 600));
}

// A window for a working day: dragged larger, the list takes the room and its last column
// stretches; the bottom row stays at the bottom and the counter at the right.
TEST_F(OperatorAidsTest, WindowGrowsWithTheListAndTheBottomRowFollows) {
    CMainDlg& window = Window();
    const QRect list = window.RecordingList()->geometry();
    const QPoint reset = window.ResetButton()->pos();
    const QPoint status = window.StatusLabel()->pos();
    window.resize(1200, 800);
    // From 800 × 600 to 1200 × 800 adds 400 and 200, and the list takes all of it with its top
    // left corner fixed. The reset button moves by both amounts, the status label only down.
    EXPECT_EQ(window.RecordingList()->geometry(), list.adjusted(0, 0, 400, 200));
    EXPECT_EQ(window.ResetButton()->pos(), reset + QPoint(400, 200));
    EXPECT_EQ(window.StatusLabel()->pos(), status + QPoint(0, 200));
    EXPECT_TRUE(window.RecordingList()->horizontalHeader()->stretchLastSection());
    window.resize(640, 480);
    EXPECT_EQ(window.size(), QSize(800, 600));  // never smaller than where it started
}

// The list's right half says where each file goes and what it is, or why it cannot go; the
// folder of the last session is listed again at start.
TEST_F(OperatorAidsTest, ListShowsNumbersAndFormatsAndTheLastFolderReopens) {
    AddRecordings({100});
    // Forty bytes of x are no WAV file, and fewer than a plain 44-byte header. The file must still
    // be listed and numbered.
    AddFile(1, std::vector<std::uint8_t>(40, 'x'));
    OpenFolder();
    CListCtrlCl* list = Window().RecordingList();
    ASSERT_EQ(list->GetItemCount(), 2);
    EXPECT_EQ(list->GetItemText(0, 3), QStringLiteral("1"));
    EXPECT_EQ(list->GetItemText(0, 4), QStringLiteral("11025 Hz 8 位"));
    EXPECT_EQ(list->GetItemText(1, 3), QStringLiteral("2"));
    // The wording of the reason is left open: it must be there and must not look like a playable
    // format.
    EXPECT_FALSE(list->GetItemText(1, 4).isEmpty());
    EXPECT_NE(list->GetItemText(1, 4), QStringLiteral("11025 Hz 8 位"));

    // A second window gets no folder from the test; its constructor must take the remembered one
    // and list both files again, the unusable one included.
    CMainDlg next;
    EXPECT_EQ(next.RecordingFolder(), chosenFolder_);
    EXPECT_EQ(next.PathBox()->text(), chosenFolder_);
    EXPECT_EQ(next.RecordingList()->GetItemCount(), 2);
}

}  // namespace
}  // namespace pellrun::testing
