#include "gui/main_dlg.h"
#include "gui/about_dlg.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <atomic>
#include <thread>

#include "app_fixture.h"
#include "gui/controls/list_ctrl_cl.h"

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// The real window with every command handler recorded instead of run.
class WatchedMainDlg : public CMainDlg {
  public:
    // Holds the handler names in the order they ran. Tests clear it between steps, so that
    // comparing the whole list also catches a second or a wrong handler.
    QStringList calls;

    void OnDeviceConnect() override { calls << "OnDeviceConnect"; }
    void OnOpenFolder() override { calls << "OnOpenFolder"; }
    void OnDeviceSet() override { calls << "OnDeviceSet"; }
    void OnChannelSet() override { calls << "OnChannelSet"; }
    void OnAbout() override { calls << "OnAbout"; }
    void OnDownload() override { calls << "OnDownload"; }
    void OnDownloadStop() override { calls << "OnDownloadStop"; }
    void OnPlayTest() override { calls << "OnPlayTest"; }
    void OnInstructions() override { calls << "OnInstructions"; }
    void OnExit() override { calls << "OnExit"; }
    void OnFactoryDownload() override { calls << "OnFactoryDownload"; }
#ifdef PELLRUN_HAS_RECORD
    void OnProductionRecord() override {
        calls << "OnProductionRecord";
    }
#endif
    void OnModuleContents() override {
        calls << "OnModuleContents";
    }
    void OnConvert() override {
        calls << "OnConvert";
    }
};

// The real window whose worker stop is only recorded.
class ExitWatchedMainDlg : public CMainDlg {
  public:
    // Tests ask only whether this is zero or more, so it does not matter if one way of closing
    // stops the worker several times.
    int stops = 0;
    void StopDownloadThread() override { ++stops; }
};

// Both texts must match exactly, and the first match wins. The result is null if there is none, so
// a changed menu text makes the callers that trigger it directly dereference null.
QAction* MenuAction(CMainDlg& window, const QString& popup, const QString& item) {
    for (QAction* top : window.Menu()->actions()) {
        if (top->text() != popup) {
            continue;
        }
        for (QAction* action : top->menu()->actions()) {
            if (action->text() == item) {
                return action;
            }
        }
    }
    return nullptr;
}

// Closes the next modal dialog as soon as it runs, after noting its caption and label texts.
// Closes the next modal box once it is up, keeping what it said. It looks until one is up: a box
// may become the active modal widget only after the event loop that shows it has run a while.
struct ModalCloser {
    QString caption;
    QStringList labels;
    QTimer looking;
    void Arm() {
        looking.setInterval(5);
        QObject::connect(&looking, &QTimer::timeout, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (modal == nullptr) return;
            looking.stop();
            caption = modal->windowTitle();
            for (const QLabel* label : modal->findChildren<QLabel*>()) {
                if (!label->text().isEmpty()) {
                    labels << label->text();
                }
            }
            modal->close();
        });
        looking.start();
    }
};

using MainWindowTest = AppFixture;

TEST_F(MainWindowTest, WindowAtStart) {
    CMainDlg window;
    // The space at the end belongs to the expected title.
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Zelmo_REC V4.0 "));
    EXPECT_EQ(window.size(), QSize(800, 600));
    EXPECT_EQ(window.minimumSize(), QSize(800, 600));  // its smallest; it grows as dragged
    EXPECT_EQ(window.pos(), QPoint(0, 0));
    EXPECT_EQ(window.StatusLabel()->text(), QStringLiteral("未连接"));
    EXPECT_EQ(window.HandshakeLabel()->text(), QString());
    EXPECT_EQ(window.CounterLabel()->text(), QStringLiteral("已下载完成次数：0"));
    EXPECT_EQ(window.ResetButton()->text(), QStringLiteral("计数清零"));
    EXPECT_EQ(window.PathBox()->text(), QString());
    EXPECT_FALSE(window.Connected());
    EXPECT_EQ(window.CurrentDeviceId(), 1);
    EXPECT_EQ(window.PassCount(), 0);
    EXPECT_FALSE(window.HasWorker());
    EXPECT_EQ(window.RecordingList()->columnCount(), 5);
    EXPECT_EQ(window.RecordingList()->Header()->Titles(),
              QStringList({"录音文件", "长度", "进度", "编号", "格式"}));
    EXPECT_EQ(window.RecordingList()->columnWidth(0), 250);
    EXPECT_EQ(window.RecordingList()->columnWidth(1), 100);
    EXPECT_EQ(window.RecordingList()->columnWidth(2), 50);
}

TEST_F(MainWindowTest, BottomRowSitsBelowTheListAndNothingOverlaps) {
    CMainDlg window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The widgets may have different parents, so their own positions cannot be compared. This maps
    // each one into the window's coordinates first.
    const auto inWindow = [&](QWidget* widget) {
        return QRect(widget->mapTo(&window, QPoint(0, 0)), widget->size());
    };
    const QRect toolbar = inWindow(window.Toolbar());
    const QRect path = inWindow(window.PathBox());
    const QRect list = inWindow(window.RecordingList());
    EXPECT_LE(toolbar.bottom(), path.top());
    // The bottom of a QRect is its last row inside: a height of 10 from row 0 ends at 9. The
    // strict comparison therefore rules out even one shared row.
    EXPECT_LT(path.bottom(), list.top());
    for (QWidget* bottom :
         std::initializer_list<QWidget*>{window.StatusLabel(), window.HandshakeLabel(),
                                         window.CounterLabel(), window.ResetButton()}) {
        EXPECT_GT(inWindow(bottom).top(), list.bottom());
        EXPECT_TRUE(window.rect().contains(inWindow(bottom))) << bottom->objectName().toStdString();
    }
}

// Every item of the menu with its command, in order. "模块内容" follows the connection, so it is
// off until a module is connected; the trace item is a switch that carries no command.
TEST_F(MainWindowTest, MenuItemsAndTheirCommands) {
    struct Item {
        QString text;
        int command;
        bool enabled;
        bool checkable;
    };
    CMainDlg window;
    QStringList popups;
    std::vector<Item> items;
    for (QAction* top : window.Menu()->actions()) {
        popups << top->text();
        for (QAction* action : top->menu()->actions())
            items.push_back({action->text(), action->data().toInt(), action->isEnabled(),
                             action->isCheckable()});
    }
    EXPECT_EQ(popups, QStringList({"文件", "任务", "帮助"}));
    std::vector<Item> expected = {
        {"打开", 32779, true, false},      {"退出", 32788, true, false},
        {"设备连接", 32771, true, false},  {"录音下载", 32782, true, false},
        {"下载停止", 32783, true, false},  {"多路下载", 32789, true, false},
        {"放音测试", 32784, true, false},  {"设置", 32773, true, false},
        {"分路设置", 32774, true, false},  {"模块内容", 32790, false, false},
        {"说明", 32780, true, false},      {"关于", 32781, true, false},
        {"记录通信到文件…", 0, true, true}};
#ifdef PELLRUN_HAS_RECORD
    expected.insert(expected.begin() + 10, {"生产记录", 0, true, false});
#endif
#ifdef PELLRUN_HAS_AUDIO
    expected.insert(expected.begin() + 10, {"转换格式…", kCmdConvert, true, false});
#endif
#ifdef PELLRUN_HAS_JOB
    expected.insert(expected.begin() + 1, {{"打开作业…", kCmdOpenJob, true, false},
                                           {"新建作业…", kCmdNewJob, true, false},
                                           {"关闭作业", kCmdCloseJob, true, false},
                                           {"", 0, true, false}});  // a separator
#endif
    ASSERT_EQ(items.size(), expected.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        SCOPED_TRACE(expected[i].text.toStdString());
        EXPECT_EQ(items[i].text, expected[i].text);
        EXPECT_EQ(items[i].command, expected[i].command);
        EXPECT_EQ(items[i].enabled, expected[i].enabled);
        EXPECT_EQ(items[i].checkable, expected[i].checkable);
    }
}

TEST_F(MainWindowTest, ToolbarAtStart) {
    CMainDlg window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QStringList texts = {"设备连接", "打开文件", "录音下载", "下载停止", "放音测试", "设置"};
    const int commands[] = {32771, 32779, 32782, 32783, 32784, 32773};
    for (int i = 0; i < 6; ++i) {
        QToolButton* button = window.ToolbarButton(i);
        // Stops the test on a missing button, which the next lines would otherwise dereference.
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->text(), texts[i]);
        EXPECT_EQ(button->defaultAction()->data().toInt(), commands[i]);
        EXPECT_EQ(button->width(), 73);
        EXPECT_EQ(button->iconSize(), QSize(32, 32));
        EXPECT_EQ(button->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
        // Only connecting and opening a folder are possible at the start, and these are buttons 0
        // and 1; the other four start disabled.
        EXPECT_EQ(button->isEnabled(), i <= 1) << "button " << i;
        EXPECT_EQ(window.IsToolbarButtonEnabled(commands[i]), i <= 1);
        EXPECT_FALSE(button->icon().pixmap(32, 32, QIcon::Normal).isNull());
        // The disabled picture has to differ from the normal one, so that the operator can see
        // which buttons work.
        EXPECT_NE(button->icon().pixmap(32, 32, QIcon::Normal).toImage(),
                  button->icon().pixmap(32, 32, QIcon::Disabled).toImage());
    }
    // An index past the last button gives null instead of a button.
    EXPECT_EQ(window.ToolbarButton(6), nullptr);
}

TEST_F(MainWindowTest, ToolbarButtonsFollowTheirOperations) {
    CMainDlg window;
    // The commands are named by id but the buttons by position: the download is button 2 and the
    // settings are button 5. Button 3 is left alone and must stay disabled, which shows that
    // enabling one command does not spill over to others.
    window.EnableToolbarButton(kCmdDownload, true);
    window.EnableToolbarButton(kCmdDeviceSet, true);
    window.SetToolbarButtonText(0, QStringLiteral("设备断开"));
    EXPECT_TRUE(window.ToolbarButton(2)->isEnabled());
    EXPECT_TRUE(window.ToolbarButton(5)->isEnabled());
    EXPECT_FALSE(window.ToolbarButton(3)->isEnabled());
    EXPECT_EQ(window.ToolbarButton(0)->text(), QStringLiteral("设备断开"));
    EXPECT_TRUE(MenuAction(window, "任务", "设备连接") != nullptr);  // the menu keeps its text
}

TEST_F(MainWindowTest, EveryCommandIdHasAnActionThatRunsItsHandler) {
    WatchedMainDlg window;
    // Triggering a disabled action does nothing, so without this the last row of the table would
    // record no call.
    window.EnableModuleContents(true);  // it follows the connection
    QList<QPair<int, QString>> table = {
        {32771, "OnDeviceConnect"}, {32779, "OnOpenFolder"},      {32773, "OnDeviceSet"},
        {32774, "OnChannelSet"},    {32781, "OnAbout"},           {32782, "OnDownload"},
        {32783, "OnDownloadStop"},  {32784, "OnPlayTest"},        {32780, "OnInstructions"},
        {32788, "OnExit"},          {32789, "OnFactoryDownload"}, {32790, "OnModuleContents"}};
#ifdef PELLRUN_HAS_AUDIO
    table.append({32810, "OnConvert"});
#endif
    for (const auto& [id, handler] : table) {
        // Starting from an empty list, the comparison below proves that one trigger runs exactly
        // one handler, once.
        window.calls.clear();
        ASSERT_NE(window.CommandAction(id), nullptr) << id;
        window.CommandAction(id)->trigger();
        EXPECT_EQ(window.calls, QStringList({handler})) << id;
    }
    window.calls.clear();
    // These ids have no action in the window, and asking for them gives null.
    EXPECT_EQ(window.CommandAction(32772), nullptr);
    EXPECT_EQ(window.CommandAction(1040), nullptr);
    // A command the window has disabled does not run, however it is reached.
    window.EnableModuleContents(false);
    window.CommandAction(kCmdModuleContents)->trigger();
    EXPECT_TRUE(window.calls.isEmpty());
}

// Every button and every menu item reaches its handler, and none carries the per-channel command
// (only its shortcut does). The trace item asks for its file through the chooser, which the
// fixture answers with a cancel.
// 分路设置 is found in the 任务 menu, not only through its keyboard shortcut; no toolbar button
// carries it.
TEST_F(MainWindowTest, MenuAndToolbarReachTheirHandlers) {
    WatchedMainDlg window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    for (int command : kToolbarCommands) {
        window.EnableToolbarButton(command, true);
    }
    for (int i = 0; i < 6; ++i) {
        QTest::mouseClick(window.ToolbarButton(i), Qt::LeftButton);
    }
    EXPECT_EQ(window.calls, QStringList({"OnDeviceConnect", "OnOpenFolder", "OnDownload",
                                         "OnDownloadStop", "OnPlayTest", "OnDeviceSet"}));
    window.calls.clear();
    window.EnableModuleContents(true);  // as a connection leaves it
    for (QAction* top : window.Menu()->actions()) {
        for (QAction* action : top->menu()->actions()) {
            action->trigger();
        }
    }
    QStringList handlers = {"OnOpenFolder",     "OnExit",         "OnDeviceConnect",
                            "OnDownload",       "OnDownloadStop", "OnFactoryDownload",
                            "OnPlayTest",       "OnDeviceSet",    "OnChannelSet",
                            "OnModuleContents", "OnInstructions", "OnAbout"};
#ifdef PELLRUN_HAS_RECORD
    handlers.insert(10, "OnProductionRecord");
#endif
#ifdef PELLRUN_HAS_AUDIO
    handlers.insert(10, "OnConvert");
#endif
    EXPECT_EQ(window.calls, handlers);
    EXPECT_EQ(traceChooserRuns_, 1);
    EXPECT_FALSE(window.TraceAction()->isChecked());  // no file chosen: no trace
    for (QAction* action : window.Toolbar()->actions()) {
        EXPECT_NE(action->data().toInt(), kCmdChannelSet);
    }
}

TEST_F(MainWindowTest, AboutAndInstructionsDialogs) {
    CMainDlg window;
    window.show();
    ModalCloser about;
    about.Arm();
    MenuAction(window, "帮助", "关于")->trigger();
    EXPECT_EQ(about.caption, QStringLiteral("关于 Pellrun"));
    EXPECT_THAT(about.labels, ::testing::Contains(QStringLiteral("Zelmo v4.0 20180826")));
    EXPECT_THAT(about.labels, ::testing::Contains(VersionText()));
    EXPECT_TRUE(VersionText().startsWith(QStringLiteral("Pellrun 版本 ")))
        << VersionText().toStdString();

    ModalCloser fromSystemMenu;
    fromSystemMenu.Arm();
    EXPECT_TRUE(window.OnSysCommand(kSysCommandAbout | 0x3));
    EXPECT_EQ(fromSystemMenu.caption, QStringLiteral("关于 Pellrun"));
    EXPECT_FALSE(window.OnSysCommand(0xF060));  // the Close item keeps its default handling

    ModalCloser help;
    help.Arm();
    MenuAction(window, "帮助", "说明")->trigger();
    EXPECT_EQ(help.caption, QStringLiteral("操作说明"));
    for (const char* title : {"每天的做法", "低速与无握手", "其他功能", "出现这些提示时",
                              "分路设置：任务菜单，或 Ctrl+Shift+C"})
        EXPECT_THAT(help.labels, ::testing::Contains(QString::fromUtf8(title))) << title;
    const QString all = help.labels.join('\n');
    for (const char* topic : {"校验：", "模块内容：", "多路下载：", "转换格式：", "生产记录：",
                              "未找到设备：", "低速："})
        EXPECT_TRUE(all.contains(QString::fromUtf8(topic))) << topic;
    EXPECT_TRUE(window.isVisible());
}

// How each way of ending the window treats the worker, the port and the counter. Every way stops
// the worker (when there is none, the stop does nothing).
TEST_F(MainWindowTest, EndingTheWindow) {
    // One way of ending the window with its expected effects. Both ways stop the worker and give
    // the same result, but only the close box saves the counter; the menu item leaves the file as
    // it was.
    struct Way {
        const char* name;
        std::function<void(ExitWatchedMainDlg&)> end;
        int result;
        bool stopsWorker;
        bool writesCounter;
    };
    const Way ways[] = {
        {"退出", [](ExitWatchedMainDlg& w) { MenuAction(w, "文件", "退出")->trigger(); }, 0, true,
         false},
        {"close box", [](ExitWatchedMainDlg& w) { w.close(); }, QDialog::Rejected, true, true},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        // The file says 5 and the window is set to 8 below, so the number found afterwards tells
        // whether ending the window wrote it. The file is renewed for each way, so that the passes
        // do not depend on each other.
        WriteSettings("[DATA]\nRunTime=5\n");
        ExitWatchedMainDlg window;
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        window.SetCompletionCounter(8);
        // Both ways are expected to end with 0, which is also the value a new dialog starts with.
        // Setting -1 first proves that ending the window set the result.
        window.setResult(-1);
        way.end(window);
        EXPECT_FALSE(window.isVisible());
        EXPECT_EQ(window.result(), way.result);
        EXPECT_EQ(window.stops > 0, way.stopsWorker);
        EXPECT_EQ(ReadSettings(), way.writesCounter ? QByteArray("[DATA]\nRunTime=8\n")
                                                    : QByteArray("[DATA]\nRunTime=5\n"));
    }
}

// A stray Enter or Esc ends nothing: the window stays, nothing is stopped or written.
TEST_F(MainWindowTest, EnterAndEscLeaveTheWindowOpen) {
    // A plain QDialog closes on Esc and lets Enter press its default button, so the window has to
    // keep both from ending it. The keys are sent to child widgets as well, since a key that a
    // child does not use travels up to the window.
    WriteSettings("[DATA]\nRunTime=5\n");
    ExitWatchedMainDlg window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.SetCompletionCounter(8);
    QTest::keyClick(window.RecordingList(), Qt::Key_Return);
    QTest::keyClick(window.PathBox(), Qt::Key_Enter);
    QTest::keyClick(window.RecordingList(), Qt::Key_Escape);
    QTest::keyClick(window.PathBox(), Qt::Key_Escape);
    QTest::keyClick(&window, Qt::Key_Escape);
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.stops, 0);
    EXPECT_EQ(ReadSettings(), QByteArray("[DATA]\nRunTime=5\n"));
}

TEST_F(MainWindowTest, EnterOnTheResetButtonPressesItInsteadOfEnding) {
    CMainDlg window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Gives the reset something to clear. There is no settings file yet, so the text found at the
    // end also shows that the reset creates the file with its section.
    window.SetCompletionCounter(4);
    window.ResetButton()->setFocus();
    QTest::keyClick(window.ResetButton(), Qt::Key_Return);
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(ReadSettings(), QByteArray("[DATA]\nRunTime=0\n"));
}

TEST_F(MainWindowTest, CounterAsTheSettingsFileGivesIt) {
    struct Case {
        QByteArray file;  // empty: no file
        QString label;
    };
    // How each value is read is the settings file's own test; the window shows what it reads.
    const Case cases[] = {
        {"", "已下载完成次数：0"},
        {"[DATA]\nRunTime=-3\n", "已下载完成次数：-3"},
        {"[data]\nruntime = \"27\"\n", "已下载完成次数：27"},
    };
    for (const Case& c : cases) {
        QFile::remove(SettingsPath());
        if (!c.file.isEmpty()) {
            WriteSettings(c.file);
        }
        CMainDlg window;
        EXPECT_EQ(window.CounterLabel()->text(), c.label) << c.file.toStdString();
    }
}

TEST_F(MainWindowTest, CounterSurvivesARestartThroughTheCloseBox) {
    {
        // The inner block destroys this window before the next one is built, so the counter can
        // reach the second window only through the settings file.
        CMainDlg window;
        window.show();
        window.SetCompletionCounter(window.CompletionCounter() + 3);
        window.UpdateCounterLabel();
        EXPECT_EQ(window.CounterLabel()->text(), QStringLiteral("已下载完成次数：3"));
        window.close();
    }
    CMainDlg restarted;
    EXPECT_EQ(restarted.CompletionCounter(), 3);
    EXPECT_EQ(restarted.CounterLabel()->text(), QStringLiteral("已下载完成次数：3"));
}

// A settings.ini that is a FIFO or a folder: the window starts (an open() on the FIFO would
// block it), counts from 0, and says once in the status line that the counter is not saved.
TEST_F(MainWindowTest, SettingsFileThatIsNoFile) {
    for (const bool fifo : {true, false}) {
        SCOPED_TRACE(fifo ? "FIFO" : "folder");
        // One of these two calls clears what the previous pass left: the first a FIFO, the second
        // an empty folder. The call that does not fit fails without harm, so the results are not
        // checked.
        QFile::remove(SettingsPath());
        QDir().rmdir(SettingsPath());
        if (fifo) {
            ASSERT_EQ(::mkfifo(QFile::encodeName(SettingsPath()).constData(), 0600), 0);
        } else {
            ASSERT_TRUE(QDir().mkdir(SettingsPath()));
        }
        CMainDlg window;
        EXPECT_EQ(window.CompletionCounter(), 0);
        // The failure message replaces the connection text in the status line. The text is kept
        // and put back below, so that the second press can show that the message does not come
        // again.
        const QString connection = window.StatusLabel()->text();
        QTest::mouseClick(window.ResetButton(), Qt::LeftButton);
        EXPECT_TRUE(window.StatusLabel()->text().startsWith(QStringLiteral("计数未能保存：")))
            << window.StatusLabel()->text().toStdString();
        window.StatusLabel()->setText(connection);
        QTest::mouseClick(window.ResetButton(), Qt::LeftButton);
        EXPECT_EQ(window.StatusLabel()->text(), connection) << "said once";
        // The failed save must not have replaced the folder or the FIFO with something else.
        EXPECT_EQ(QFileInfo(SettingsPath()).isDir(), !fifo);
    }
    // The last pass leaves a folder behind, which is removed here.
    QDir().rmdir(SettingsPath());
}

TEST_F(MainWindowTest, ResetWritesAtOnceAndKeepsOtherLines) {
    WriteSettings("[USER]\nName=x\n[DATA]\nRunTime=41\n");
    CMainDlg window;
    window.show();
    EXPECT_EQ(window.CounterLabel()->text(), QStringLiteral("已下载完成次数：41"));
    // The file is read below while the window is still open, so the zero must come from the press
    // itself and not from closing.
    QTest::mouseClick(window.ResetButton(), Qt::LeftButton);
    EXPECT_EQ(window.CompletionCounter(), 0);
    EXPECT_EQ(window.CounterLabel()->text(), QStringLiteral("已下载完成次数：0"));
    EXPECT_EQ(ReadSettings(), QByteArray("[USER]\nName=x\n[DATA]\nRunTime=0\n"));
    EXPECT_TRUE(window.isVisible());
}

class RecordingFolderTest : public AppFixture {
  protected:
    // Fills each file with the given number of bytes, so a test can predict the length column: a
    // size of 1000 is listed as "1000".
    QString MakeFolder(const QString& name, const QList<QPair<QString, int>>& files) {
        const QString folder = exeDirectory_.path() + "/" + name;
        QDir().mkpath(folder);
        for (const auto& [file, size] : files) {
            QFile out(folder + "/" + file);
            // ASSERT returns without a value and cannot be used in a function that returns one,
            // hence EXPECT.
            EXPECT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(QByteArray(size, 'r'));
        }
        return folder;
    }
    // Takes file, length and progress only. The number and format columns are not compared.
    static QList<QStringList> Rows(CMainDlg& window) {
        QList<QStringList> rows;
        CListCtrlCl* list = window.RecordingList();
        for (int row = 0; row < list->GetItemCount(); ++row) {
            rows.append(
                {list->GetItemText(row, 0), list->GetItemText(row, 1), list->GetItemText(row, 2)});
        }
        return rows;
    }
};

// Every visible file is a row, so each recording keeps the number the operator sees it at; one
// that is no file (a link to nothing) has the length -1 of a file that cannot be opened. A
// sub-folder is no row.
TEST_F(RecordingFolderTest, ListsEveryVisibleEntryOfTheChosenFolder) {
    const QString folder =
        MakeFolder("first", {{"b.txt", 7}, {"a.wav", 1000}, {".hidden", 3}, {"empty.wav", 0}});
    QDir().mkpath(folder + "/sub");
    QFile::link(folder + "/gone.wav", folder + "/c-dangling.wav");
    CMainDlg window;
    chosenFolder_ = folder;
    window.CommandAction(kCmdOpenFolder)->trigger();
    EXPECT_EQ(chooserRuns_, 1);
    const QList<QStringList> expected = {{"a.wav", "1000", "0%"},
                                         {"b.txt", "7", "0%"},
                                         {"c-dangling.wav", "-1", "0%"},
                                         {"empty.wav", "0", "0%"}};
    EXPECT_EQ(Rows(window), expected);
    EXPECT_EQ(window.RecordingFolder(), folder);
    EXPECT_EQ(window.PathText(), folder);
    EXPECT_EQ(window.PathBox()->text(), folder);
    EXPECT_TRUE(messages_.isEmpty());
}

TEST_F(RecordingFolderTest, SecondFolderReplacesTheFirstAndCancelChangesNothing) {
    const QString first = MakeFolder("first", {{"one.wav", 1}, {"two.wav", 2}});
    const QString second = MakeFolder("second", {{"three.wav", 3}});
    CMainDlg window;
    chosenFolder_ = first;
    window.CommandAction(kCmdOpenFolder)->trigger();
    // Marks the old row as finished, so that progress left over from the first folder would show
    // in the new list, where 0% is expected.
    window.RecordingList()->SetItemText(0, 2, QStringLiteral("100%"));
    chosenFolder_ = second;
    // The second choice goes through the toolbar, whose button 1 carries the same command as the
    // menu item.
    QTest::mouseClick(window.ToolbarButton(1), Qt::LeftButton);
    const QList<QStringList> afterSecond = {{"three.wav", "3", "0%"}};
    EXPECT_EQ(Rows(window), afterSecond);

    // An empty path from the chooser means cancel. The chooser still counts as run, which makes
    // three, but list, folder and path box keep the second folder.
    chosenFolder_.clear();  // the operator cancels
    window.CommandAction(kCmdOpenFolder)->trigger();
    EXPECT_EQ(chooserRuns_, 3);
    EXPECT_EQ(Rows(window), afterSecond);
    EXPECT_EQ(window.RecordingFolder(), second);
    EXPECT_EQ(window.PathBox()->text(), second);
}

// A folder without files is not a cancel: its path is not empty, so it replaces the first folder
// and the old row has to go.
TEST_F(RecordingFolderTest, EmptyFolderEmptiesTheListAndIsStillTaken) {
    const QString full = MakeFolder("full", {{"x.wav", 9}});
    const QString empty = MakeFolder("empty", {});
    CMainDlg window;
    chosenFolder_ = full;
    window.CommandAction(kCmdOpenFolder)->trigger();
    chosenFolder_ = empty;
    window.CommandAction(kCmdOpenFolder)->trigger();
    EXPECT_EQ(window.RecordingList()->GetItemCount(), 0);
    EXPECT_EQ(window.PathBox()->text(), empty);
    EXPECT_EQ(window.RecordingFolder(), empty);
}

using OperatorMessageTest = AppFixture;

TEST_F(OperatorMessageTest, MessagesCarryTheApplicationTitle) {
    ShowMessage(nullptr, QStringLiteral("打开串口失败"), MessageKind::Warning);
    EXPECT_EQ(messages_, QStringList({"打开串口失败"}));
    EXPECT_EQ(captions_, QStringList({CRecApp::Instance()->Title()}));
    EXPECT_EQ(CRecApp::Instance()->Title(), QStringLiteral("Pellrun"));
    answer_ = false;
    EXPECT_FALSE(AskOkCancel(nullptr, QStringLiteral("是否断开连接？"), QStringLiteral("连接")));
    answer_ = true;
    EXPECT_TRUE(AskOkCancel(nullptr, QStringLiteral("是否断开连接？"), QStringLiteral("连接")));
}

TEST_F(OperatorMessageTest, CallsFromAnotherThreadAreAnsweredOnTheWindowThread) {
    QThread* windowThread = QThread::currentThread();
    QThread* shownOn = nullptr;
    OperatorHooks hooks;
    hooks.message = [&](const QString& text, const QString&) {
        shownOn = QThread::currentThread();
        messages_ << text;
    };
    hooks.question = [&](const QString&, const QString&) { return false; };
    const OperatorHooks previous = SetOperatorHooks(hooks);
    std::atomic<bool> done{false};
    bool answer = true;
    std::thread worker([&] {
        ShowMessage(nullptr, QStringLiteral("下载失败，请检查设备连接"), MessageKind::Warning);
        answer = AskOkCancel(nullptr, QStringLiteral("?"), QStringLiteral("连接"));
        done = true;
    });
    while (!done) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    worker.join();
    SetOperatorHooks(previous);
    EXPECT_EQ(shownOn, windowThread);
    EXPECT_EQ(messages_, QStringList({"下载失败，请检查设备连接"}));
    EXPECT_FALSE(answer);
}

}  // namespace
