// The "多路下载" window: two ports against two virtual modules, the refusals between it and the
// main window's download, the ports it remembers, their labels and 识别.
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <set>

#include "core/link/os_reason_zh.h"
#include "core/settings/port_labels.h"
#include "gui/bench_entry_view.h"
#include "gui/factory_download_dlg.h"
#include "gui/refused_files_dlg.h"
#ifdef PELLRUN_HAS_RECORD
#include "core/record/production_record.h"
#endif
#include "tests/gui/window/window_fixture.h"
#ifdef PELLRUN_HAS_JOB
#include "tests/gui/window/job_fixture.h"
#endif
#include "tests/support/sim_log.h"
#include "tests/support/temp_folder.h"
#include "tests/support/virtual_module_fixture.h"

namespace pellrun::testing {
namespace {

// A done module's row until the module is exchanged.
QString DoneText() {
    return QString::fromUtf8("完成（完整校验），请更换模块");
}

class FactoryWindowTest : public WindowTest {
  protected:
    // Runs after a failed ASSERT too, so a module is stopped however its test ended. The modules
    // stop before the base fixture does its own cleaning up.
    void TearDown() override {
        for (auto& module : modules_)
            module->Stop();
        WindowTest::TearDown();
    }

    // Each module logs to LogOf(its index).
    zelmo::VirtualModule& AddModule(std::vector<zelmo::Fault> faults = {}, int deviceId = 1) {
        zelmo::Options options;
        options.strict = true;
        options.faults = std::move(faults);
        options.deviceId = deviceId;
        // The size before the push is the index this module is about to get: the first one logs to
        // module0.jsonl, the second to module1.jsonl.
        options.logPath = LogOf(modules_.size()).string();
        // Held by pointer, so the reference returned here stays valid when later calls make the
        // vector grow.
        modules_.push_back(std::make_unique<zelmo::VirtualModule>(options));
        // EXPECT rather than ASSERT, because a fatal assertion needs a function that returns void.
        EXPECT_TRUE(modules_.back()->Start());
        return *modules_.back();
    }
    std::filesystem::path LogOf(std::size_t module) const {
        return logs_.Path() / ("module" + std::to_string(module) + ".jsonl");
    }
    // The play requests module `index` has been sent so far, by its log.
    std::vector<SimLogLine> PlayFrames(std::size_t index) const {
        // The follower is made anew in each call, so no read position is carried from one call to
        // the next. Searching backwards from position 0 is a prefix test: "play segment 1"
        // matches, a line that only mentions the words further on does not.
        std::vector<SimLogLine> plays;
        SimLogFollower log(LogOf(index));
        for (const SimLogLine& line : log.Rest())
            if (line.direction == "in" && line.meaning.rfind("play segment", 0) == 0)
                plays.push_back(line);
        return plays;
    }

    std::string Settings() const { return QFile::encodeName(SettingsPath()).toStdString(); }
    // Loads the labels from the settings file at each call, so it checks what was saved and not
    // what the dialog holds in memory. A port without a label gives an empty string.
    std::string KeptLabel(const std::string& path) const {
        return LabelOf(LoadPortLabels(Settings()), path);
    }
    // Types `name` into the row's label field and presses Enter.
    static void TypeLabel(FactoryDownloadDlg& factory, int row, const QString& name) {
        // Setting the text from code does not count as finishing an edit in Qt; the Return key
        // does, and that is when the label is expected to be saved or refused.
        factory.LabelField(row)->setFocus();
        factory.LabelField(row)->setText(name);
        QTest::keyClick(factory.LabelField(row), Qt::Key_Return);
    }

    // A scanner types the serial into the row's field and presses Enter.
    static void Scan(FactoryDownloadDlg& factory, int row, const QString& serial) {
        QLineEdit* field = factory.SerialField(row);
        field->setFocus();
        field->clear();
        QTest::keyClicks(field, serial);
        QTest::keyClick(field, Qt::Key_Return);
    }

    // Opens the window as the operator does, through the main window's command, and finds it as a
    // child of that window. The command has to return while the dialog stays open, or the search
    // after it would come too late. Each call triggers the command again, so tests call this once
    // and keep the reference.
    FactoryDownloadDlg& Factory() {
        Window().CommandAction(kCmdFactoryDownload)->trigger();
        auto* factory = Window().findChild<FactoryDownloadDlg*>();
        EXPECT_NE(factory, nullptr);
        return *factory;
    }

    // Expects at least one module and a dialog that still has just its first row. That row is
    // filled in and one is added for each further module, so three modules give rows 0, 1 and 2 in
    // the order of modules_.
    void UseModulePorts(FactoryDownloadDlg& factory) {
        factory.PortField(0)->setEditText(QString::fromStdString(modules_[0]->PortPath()));
        for (std::size_t i = 1; i < modules_.size(); ++i)
            factory.AddRow(QString::fromStdString(modules_[i]->PortPath()));
    }

    // Stopping is not immediate: the click only asks for it, and the rows end while the wait runs.
    // A timeout prints the first and last rows' states. The ASSERT leaves this helper only, so the
    // calling test goes on after a failure.
    void StopAndWait(FactoryDownloadDlg& factory) {
        factory.StopButton()->click();
        ASSERT_TRUE(WaitFor([&] { return !factory.Running(); }, 10000))
            << factory.StateLabel(0)->text().toStdString() << " | "
            << factory.StateLabel(factory.RowCount() - 1)->text().toStdString();
    }

    // Declared before modules_, so it is destroyed after them: the folder is still there while the
    // modules that log into it go.
    TempFolder logs_;
    std::vector<std::unique_ptr<zelmo::VirtualModule>> modules_;
};

// Counts what the module received, not what it answered; each comparison adds 1 or 0.
std::size_t FramesIn(const zelmo::VirtualModule& module) {
    std::size_t count = 0;
    for (const zelmo::Event& event : module.Events())
        count += event.direction == "in";
    return count;
}

// It opens with room for three ports or more, its bars show their percentage, and a long file
// name keeps its beginning and its extension.
TEST_F(FactoryWindowTest, OpensAtAUsefulSize) {
    FactoryDownloadDlg& factory = Factory();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&factory));
    // Taken before the rows are added. The comparison further down shows that three rows fit into
    // the size the window opened with, rather than making it grow.
    const QSize opened = factory.size();
    // A loop and not two calls, so the test does not depend on how many rows the window opens
    // with.
    while (factory.RowCount() < 3)
        factory.AddRow(QString());
    auto* rows = factory.findChild<QScrollArea*>(QStringLiteral("portRows"));
    ASSERT_NE(rows, nullptr);
    // A row counts as shown only if its whole port field lies inside the scroll area's viewport.
    // isVisible() alone would also be true for a field that is scrolled out of sight.
    const auto rowShown = [&](int row) {
        QWidget* field = factory.PortField(row);
        const QRect place(field->mapTo(rows->viewport(), QPoint(0, 0)), field->size());
        return field->isVisible() && rows->viewport()->rect().contains(place);
    };
    // New rows get their places when the layout runs, which may be in a later event, hence the
    // wait.
    EXPECT_TRUE(WaitFor([&] { return rowShown(0) && rowShown(1) && rowShown(2); }, 3000));
    EXPECT_EQ(factory.size(), opened);

    QProgressBar* bar = factory.ProgressBar(0);
    // A range other than 0 to 100 tells a percentage from a raw value: 50 of 200 must read 25%,
    // not 50%.
    bar->setRange(0, 200);
    bar->setValue(50);
    EXPECT_TRUE(bar->isTextVisible());
    EXPECT_EQ(bar->text(), QStringLiteral("25%"));

    auto* state = qobject_cast<ElidedLabel*>(factory.StateLabel(0));
    ASSERT_NE(state, nullptr);
    // 120 wide characters are far more than the label can show, which forces the shortening. The
    // start and the end are kept, with the ellipsis U+2026 between them.
    const QString name =
        QStringLiteral("正在下载 ") + QString(120, QChar(0x957F)) + QStringLiteral("结尾.wav");
    state->SetFullText(name);
    // text() still gives the whole string however narrow the label is. The other tests rely on
    // this when they compare a row's state with a full message.
    EXPECT_EQ(state->text(), name);
    EXPECT_TRUE(state->ShownText().startsWith(QStringLiteral("正在下载")));
    EXPECT_TRUE(state->ShownText().endsWith(QStringLiteral(".wav")));
    EXPECT_TRUE(state->ShownText().contains(QChar(0x2026)));
}

TEST_F(FactoryWindowTest, TwoPortsLoadTwoModulesAndWaitForTheNext) {
    AddModule();
    AddModule();
    const auto audios = AddRecordings({700, 5000});
    FactoryDownloadDlg& factory = Factory();
    factory.PortField(0)->setEditText(QString::fromStdString(modules_[0]->PortPath()));
    factory.AddRow(QString::fromStdString(modules_[1]->PortPath()));
    ASSERT_EQ(factory.RowCount(), 2);
    // What the first row's bar said while the row said it was verifying.
    QStringList verifyingBar;
    QObject::connect(factory.ProgressBar(0), &QProgressBar::valueChanged, [&] {
        if (factory.StateLabel(0)->text() == QString::fromUtf8("正在校验"))
            verifyingBar << factory.ProgressBar(0)->text();
    });

    factory.StartButton()->click();
    ASSERT_TRUE(factory.Running());
    EXPECT_FALSE(factory.StartButton()->isEnabled());
    EXPECT_FALSE(factory.PortField(0)->isEnabled());
    ASSERT_TRUE(WaitFor([&] {
        return factory.StateLabel(0)->text() == DoneText() &&
               factory.StateLabel(1)->text() == DoneText();
    }));

    // The read-back has its own percentage.
    EXPECT_TRUE(verifyingBar.contains(QStringLiteral("0%")))
        << verifyingBar.join(" ").toStdString();
    EXPECT_FALSE(verifyingBar.filter(QRegularExpression("^[1-9][0-9]?%$")).isEmpty())
        << verifyingBar.join(" ").toStdString();

    // While it runs the main window's single download is refused.
    Window().CommandAction(kCmdDownload)->trigger();
    EXPECT_TRUE(messages_.contains(QString::fromUtf8("正在多路下载，请先全部停止")))
        << messages_.join("|").toStdString();

    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        Settle(*modules_[i]);
        EXPECT_EQ(factory.CountsLabel(i)->text(), QString::fromUtf8("完成 1  失败 0"));
        EXPECT_EQ(factory.ProgressBar(i)->value(), factory.ProgressBar(i)->maximum());
        EXPECT_EQ(modules_[i]->FlashAt(0x1080, 700), audios[0]);
        EXPECT_EQ(modules_[i]->FlashAt(0x1400, 5000), audios[1]);
        EXPECT_TRUE(modules_[i]->Violations().empty());
    }

    factory.StopButton()->click();
    ASSERT_TRUE(WaitFor([&] { return !factory.Running(); }, 10000));
    EXPECT_TRUE(factory.StartButton()->isEnabled());
    EXPECT_EQ(factory.StateLabel(0)->text(), DoneText());
    const QByteArray settings = ReadSettings();
    EXPECT_TRUE(settings.contains(QByteArray("FactoryPort2=") + modules_[1]->PortPath().c_str()))
        << settings.toStdString();
}

#ifdef PELLRUN_HAS_JOB
// Under the main window's job every row writes the job's settings, each module with an ID of its
// own from the one sequence, and reads it back with the job's verification.
TEST_F(FactoryWindowTest, UnderAJobEachModuleGetsTheJobsSettingsAndItsOwnId) {
    AddModule();
    AddModule();
    AddRecordings({700, 300});
    const QString jobFile = exeDirectory_.filePath("door.job");
    const pellrun::ProductionJob job =
        WriteTestJob(folder_.Path(), QFile::encodeName(jobFile).toStdString());
    ASSERT_TRUE(Window().OpenJob(jobFile)) << messages_.join("|").toStdString();
    FactoryDownloadDlg& factory = Factory();
    UseModulePorts(factory);
    // Each socket's end names the ID its module took.
    const auto done = [&](int socket) {
        const QString text = factory.StateLabel(socket)->text();
        return text.startsWith(QString::fromUtf8("完成，设备ID ")) &&
               text.endsWith(QString::fromUtf8("（快速校验），请更换模块"));
    };

    factory.StartButton()->click();
    ASSERT_TRUE(WaitFor([&] { return done(0) && done(1); }))
        << factory.StateLabel(0)->text().toStdString();
    Window().CommandAction(kCmdCloseJob)->trigger();  // refused while the rows run
    EXPECT_TRUE(Window().Job().IsOpen());
    StopAndWait(factory);

    std::set<int> ids;
    for (const auto& module : modules_) {
        const std::vector<std::uint8_t> block = module->FlashAt(0, 16);
        ids.insert(block[2]);
        EXPECT_EQ(block, [&] {
            const pellrun::ConfigBlock expected = pellrun::BlockWithDeviceId(job.block, block[2]);
            return std::vector<std::uint8_t>(expected.begin(), expected.end());
        }());
        EXPECT_TRUE(module->Violations().empty());
    }
    EXPECT_EQ(ids, (std::set<int>{5, 6}));
    EXPECT_TRUE(Window().StatusLabel()->text().endsWith(QString::fromUtf8("下一个设备ID：7")))
        << Window().StatusLabel()->text().toStdString();
}
#endif

// Each row is read back after its pass: a worn cell fails only its own row, with the address,
// and no message box stops the other row.
TEST_F(FactoryWindowTest, AModuleThatFailsVerificationFailsOnlyItsRow) {
    constexpr std::uint32_t kWorn = 0x2000;  // the head of a sector the second recording fills
    AddModule();
    AddModule({{zelmo::FaultKind::StuckByte, static_cast<int>(kWorn)}});
    const auto audios = AddRecordings({700, 5000});
    ASSERT_NE(audios[1][kWorn - 0x1400], 0xFF);
    FactoryDownloadDlg& factory = Factory();
    UseModulePorts(factory);
    std::vector<QStringList> shown(2);
    QObject::connect(&factory, &FactoryDownloadDlg::StateShown,
                     [&](int row, const QString& text) { shown.at(row) << text; });

    factory.StartButton()->click();
    ASSERT_TRUE(WaitFor([&] {
        return factory.CountsLabel(0)->text() == QString::fromUtf8("完成 1  失败 0") &&
               factory.CountsLabel(1)->text() == QString::fromUtf8("完成 0  失败 1");
    })) << factory.StateLabel(0)->text().toStdString()
        << " | " << factory.StateLabel(1)->text().toStdString();

    EXPECT_EQ(factory.StateLabel(0)->text(), DoneText());
    EXPECT_EQ(factory.StateLabel(1)->text(),
              QString::fromUtf8("失败：校验失败：地址 0x002000 处的数据与文件不符（第 2 段，") +
                  QString::fromUtf8("rec001.wav）（已擦除文件表），请将此模块放入不良品盒"));
    // Green for the done socket, red for the failed one: the bench sees which module to put aside.
    EXPECT_EQ(factory.ProgressBar(0)->palette().color(QPalette::Highlight),
              QColor(0x1e, 0x8c, 0x2d));
    EXPECT_EQ(factory.ProgressBar(1)->palette().color(QPalette::Highlight), QColor(0xc0, 0, 0));
    EXPECT_EQ(factory.ProgressBar(1)->value(), factory.ProgressBar(1)->maximum());
    for (int row = 0; row < 2; ++row)
        EXPECT_TRUE(shown[row].contains(QString::fromUtf8("正在校验")))
            << row << ": " << shown[row].join(" / ").toStdString();
    EXPECT_TRUE(messages_.isEmpty()) << messages_.join("|").toStdString();
    Settle(*modules_[0]);
    EXPECT_EQ(modules_[0]->FlashAt(0x1080, 700), audios[0]);
    EXPECT_EQ(modules_[0]->FlashAt(0x1400, 5000), audios[1]);
    StopAndWait(factory);
    EXPECT_EQ(factory.CountsLabel(1)->text(), QString::fromUtf8("完成 0  失败 1"));
}

// Files that cannot be written are asked about once for every port, before any port starts:
// "取消" sends nothing anywhere, "继续下载" leaves their numbers empty on every module.
TEST_F(FactoryWindowTest, RefusedFilesAreAskedAboutOnceBeforeAnyPortStarts) {
    AddModule();
    AddModule();
    const auto audios = AddRecordings({300});
    WavLayout foreign;
    foreign.sampleRate = 44100;
    foreign.audio = PatternAudio(100);
    AddFile(1, WavBytes(foreign));
    FactoryDownloadDlg& factory = Factory();
    UseModulePorts(factory);

    QString listed;
    answers_.Add<CRefusedFilesDlg>([&](CRefusedFilesDlg& dialog) {
        listed = dialog.ListedText();
        dialog.CancelButton()->click();
    });
    factory.StartButton()->click();
    EXPECT_EQ(answers_.Answered(), 1);
    EXPECT_EQ(listed, QStringLiteral("rec001.wav：不支持 44100 Hz 8 位"));
    EXPECT_FALSE(factory.Running());
    for (const auto& module : modules_) {
        Settle(*module);
        EXPECT_EQ(FramesIn(*module), 0u);
    }

    answers_.Add<CRefusedFilesDlg>(
        [](CRefusedFilesDlg& dialog) { dialog.ContinueButton()->click(); });
    factory.StartButton()->click();
    ASSERT_TRUE(factory.Running());
    ASSERT_TRUE(WaitFor([&] {
        return factory.StateLabel(0)->text() == DoneText() &&
               factory.StateLabel(1)->text() == DoneText();
    }));
    EXPECT_EQ(answers_.Answered(), 2);
    EXPECT_TRUE(messages_.isEmpty()) << messages_.join("|").toStdString();
    for (const auto& module : modules_) {
        Settle(*module);
        EXPECT_EQ(module->FlashAt(0x1020, 16), std::vector<std::uint8_t>(16, 0xFF));
        EXPECT_EQ(module->FlashAt(0x1080, 300), audios[0]);
    }
    StopAndWait(factory);
}

TEST_F(FactoryWindowTest, RefusesToStartWhileTheMainDownloadRuns) {
    AddModule();
    AddRecordings({100});
    // The dialog is built directly so that the test can claim a running main download without
    // starting one. The folder and the port are real, which leaves that claim as the reason for
    // the refusal.
    FactoryDownloadDlg::Context context;
    context.folder = [this] { return Window().RecordingFolder(); };
    context.mainDownloadRuns = [] { return true; };
    FactoryDownloadDlg factory(context);
    factory.PortField(0)->setEditText(QString::fromStdString(modules_[0]->PortPath()));
    factory.StartButton()->click();
    EXPECT_FALSE(factory.Running());
    EXPECT_TRUE(messages_.contains(QString::fromUtf8("正在下载，请先停止下载")));
}

TEST_F(FactoryWindowTest, APortThatCannotBeOpenedSaysSoOnItsRowAndKeepsWaiting) {
    AddRecordings({100});
    FactoryDownloadDlg& factory = Factory();
    factory.PortField(0)->setEditText(QStringLiteral("/nonexistent/tty"));
    factory.StartButton()->click();
    // Needs no module: the path does not exist, so opening it fails with ENOENT.
    ASSERT_TRUE(WaitFor(
        [&] {
            return factory.StateLabel(0)->text().startsWith(
                QString::fromUtf8("失败：打开串口失败"));
        },
        10000));
    // The OS's reason, in the operator's language.
    EXPECT_TRUE(
        factory.StateLabel(0)->text().endsWith(QString::fromStdString(ChineseErrnoText(ENOENT))))
        << factory.StateLabel(0)->text().toStdString();
    // A port that fails to open does not end the run; it lasts until the operator stops it.
    EXPECT_TRUE(factory.Running());
    factory.StopButton()->click();
    ASSERT_TRUE(WaitFor([&] { return !factory.Running(); }, 10000));
}

// ---- labels ----

// A label typed in a row belongs to its port, where the command line finds it too, and comes back
// with the row; refused names leave the kept one and say why on the row.
TEST_F(FactoryWindowTest, ALabelTypedInARowIsKeptForItsPort) {
    AddModule();
    AddModule();
    const std::string first = modules_[0]->PortPath();
    const std::string second = modules_[1]->PortPath();
    auto factory = std::make_unique<FactoryDownloadDlg>(
        FactoryDownloadDlg::Context{{}, {}, [this] { return SettingsPath(); }, {}, {}, {}});
    factory->show();
    factory->PortField(0)->setEditText(QString::fromStdString(first));
    factory->AddRow(QString::fromStdString(second));

    TypeLabel(*factory, 0, QString::fromUtf8("  工位3 "));
    TypeLabel(*factory, 1, QString::fromUtf8("工位4"));
    EXPECT_EQ(KeptLabel(first), "工位3");
    EXPECT_EQ(KeptLabel(second), "工位4");
    EXPECT_EQ(factory->LabelField(0)->text(), QString::fromUtf8("工位3"));
    // Enter ends an edit and presses no button of the window (such as 添加端口).
    QTest::keyClick(factory->PortField(1)->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(factory->RowCount(), 2);

    const struct {
        const char* name;
        const char* why;
    } refused[] = {
        {"工位=5", "不能作工位名"},
        {"工位\t5", "不能作工位名"},
        {"COM5", "不能作工位名"},
        {"工位4", "已用于"},  // the other row's
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        TypeLabel(*factory, 0, QString::fromUtf8(c.name));
        EXPECT_EQ(KeptLabel(first), "工位3");
        EXPECT_EQ(factory->LabelField(0)->text(), QString::fromUtf8("工位3"));
        EXPECT_TRUE(factory->StateLabel(0)->text().startsWith(QString::fromUtf8("工位名未保存：")));
        EXPECT_TRUE(factory->StateLabel(0)->text().contains(QString::fromUtf8(c.why)))
            << factory->StateLabel(0)->text().toStdString();
    }

    // Opened again, the rows come back with their labels; a port field may name a label.
    factory.reset();
    factory = std::make_unique<FactoryDownloadDlg>(
        FactoryDownloadDlg::Context{{}, {}, [this] { return SettingsPath(); }, {}, {}, {}});
    ASSERT_EQ(factory->RowCount(), 2);
    EXPECT_EQ(factory->PortField(1)->currentText(), QString::fromStdString(second));
    EXPECT_EQ(factory->LabelField(0)->text(), QString::fromUtf8("工位3"));
    EXPECT_EQ(factory->LabelField(1)->text(), QString::fromUtf8("工位4"));
    factory->AddRow(QString::fromUtf8("工位4"));
    EXPECT_EQ(factory->LabelField(2)->text(), QString::fromUtf8("工位4"));
    factory->StartButton()->click();
    EXPECT_FALSE(factory->Running());
    EXPECT_TRUE(messages_.contains(QString::fromUtf8("端口重复：工位4")))
        << messages_.join("|").toStdString();
    factory->RemoveRow(2);

    // An empty label takes it away.
    TypeLabel(*factory, 1, QString());
    EXPECT_EQ(KeptLabel(second), "");
    EXPECT_EQ(KeptLabel(first), "工位3");
}

#ifdef PELLRUN_HAS_RECORD
// A run's record rows name each port's socket by its label.
TEST_F(FactoryWindowTest, TheRecordNamesEachRowsSocket) {
    AddModule();
    AddModule();
    AddRecordings({300});
    FactoryDownloadDlg& factory = Factory();
    UseModulePorts(factory);
    TypeLabel(factory, 0, QString::fromUtf8("工位3"));
    factory.StartButton()->click();
    ASSERT_TRUE(factory.Running());
    EXPECT_FALSE(factory.LabelField(0)->isEnabled());
    ASSERT_TRUE(WaitFor([&] {
        return factory.CountsLabel(0)->text() == QString::fromUtf8("完成 1  失败 0") &&
               factory.CountsLabel(1)->text() == QString::fromUtf8("完成 1  失败 0");
    }));
    StopAndWait(factory);

    auto opened = ProductionRecord::Open(
        {QFile::encodeName(QFileInfo(SettingsPath()).dir().filePath("records.db")).toStdString(),
         {}});
    ASSERT_TRUE(opened.record) << opened.error;
    std::vector<RecordRow> rows;
    std::string error;
    ASSERT_TRUE(opened.record->List({}, rows, error)) << error;
    ASSERT_EQ(rows.size(), 2u);
    for (const RecordRow& row : rows) {
        SCOPED_TRACE(row.port);
        EXPECT_EQ(row.socket, row.port == modules_[0]->PortPath() ? "工位3" : "");
        EXPECT_EQ(row.outcome, RecordOutcome::Done);
    }
}
#endif

#ifdef PELLRUN_HAS_RECORD
// Each row's scanned serial goes into the record row of its own socket's next module; a serial
// scanned for two rows at once, or one the batch holds done already, is warned of.
TEST_F(FactoryWindowTest, EachRowsScannedSerialGoesIntoItsModulesRecordRow) {
    AddModule();
    AddModule();
    AddRecordings({300});
    ASSERT_TRUE(CBenchEntryView::Of(Window())->Model().SetEntry({"王工", "B-7", 0}));
    FactoryDownloadDlg& factory = Factory();
    UseModulePorts(factory);
    Scan(factory, 0, QStringLiteral("SN-0100"));
    Scan(factory, 1, QStringLiteral("SN-0100"));
    EXPECT_EQ(messages_, QStringList{QString::fromUtf8("序列号 SN-0100 已扫给第 1 路的模块")});
    messages_.clear();
    Scan(factory, 1, QStringLiteral(" SN-0101 "));
    EXPECT_EQ(factory.SerialField(1)->text(), QStringLiteral("SN-0101"));

    factory.StartButton()->click();
    ASSERT_TRUE(factory.Running());
    EXPECT_TRUE(factory.SerialField(0)->isEnabled());  // the next module's is scanned meanwhile
    ASSERT_TRUE(WaitFor([&] {
        return factory.CountsLabel(0)->text() == QString::fromUtf8("完成 1  失败 0") &&
               factory.CountsLabel(1)->text() == QString::fromUtf8("完成 1  失败 0");
    }));
    // Taken by the modules: the fields wait for the next ones.
    EXPECT_TRUE(WaitFor([&] {
        return factory.SerialField(0)->text().isEmpty() && factory.SerialField(1)->text().isEmpty();
    }));
    StopAndWait(factory);

    auto opened = ProductionRecord::Open(
        {QFile::encodeName(QFileInfo(SettingsPath()).dir().filePath("records.db")).toStdString(),
         {}});
    ASSERT_TRUE(opened.record) << opened.error;
    std::vector<RecordRow> rows;
    std::string error;
    ASSERT_TRUE(opened.record->List({}, rows, error)) << error;
    ASSERT_EQ(rows.size(), 2u);
    std::int64_t firstRow = 0;
    for (const RecordRow& row : rows) {
        SCOPED_TRACE(row.port);
        const bool first = row.port == modules_[0]->PortPath();
        EXPECT_EQ(row.serial, first ? "SN-0100" : "SN-0101");
        EXPECT_EQ(row.batch, "B-7");
        if (first) firstRow = row.id;
    }
    EXPECT_TRUE(messages_.isEmpty()) << messages_.join("|").toStdString();
    Scan(factory, 1, QStringLiteral("SN-0100"));
    EXPECT_TRUE(WaitFor([&] { return !messages_.isEmpty(); }));
    EXPECT_EQ(
        messages_,
        QStringList{QString::fromUtf8("序列号 SN-0100 在本批已写过（记录 %1）").arg(firstRow)});
}
#endif

// ---- 识别 ----

// 识别 plays the first recording on its own row's module, at the device ID the module holds, off
// the window's thread: the window goes on while a silent module keeps another row waiting.
TEST_F(FactoryWindowTest, IdentifyPlaysTheFirstRecordingOnItsRowsModuleOnly) {
    // Module 0 does not answer, module 1 has device ID 5, and module 2 is left alone to show that
    // a neighbour receives nothing.
    AddModule({{zelmo::FaultKind::Silent, 0}});
    AddModule({}, 5);
    AddModule();
    // A whole configuration block with its sum: 9600 baud, device ID 5.
    modules_[1]->WriteFlash(0, {0xBF, 0xB8, 0x05, 0x00, 0x01, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    FactoryDownloadDlg& factory = Factory();
    UseModulePorts(factory);

    factory.IdentifyButton(0)->click();
    // Still identifying when the click returns, which shows that the handler does not wait for the
    // handshake.
    EXPECT_TRUE(factory.Identifying(0));
    EXPECT_FALSE(factory.IdentifyButton(0)->isEnabled());
    EXPECT_FALSE(factory.StartButton()->isEnabled());
    EXPECT_EQ(factory.StateLabel(0)->text(), QString::fromUtf8("正在识别…"));
    // The silent module's handshake takes seconds; the window's events go on meanwhile.
    bool ranMeanwhile = false;
    // A zero timer fires on the next turn of the event loop. It notes whether row 0 is still busy
    // at that moment, so the flag turns true only if the loop runs during the handshake.
    QTimer::singleShot(0, [&] { ranMeanwhile = factory.Identifying(0); });
    ASSERT_TRUE(WaitFor([&] { return ranMeanwhile; }, 1000));

    // Started while row 0 may still be waiting for its silent module: the rows are identified
    // independently.
    factory.IdentifyButton(1)->click();
    ASSERT_TRUE(WaitFor([&] { return !factory.Identifying(0) && !factory.Identifying(1); }));
    EXPECT_EQ(factory.StateLabel(1)->text(), QString::fromUtf8("正在播放第 1 段（地址 5）"));
    EXPECT_EQ(factory.StateLabel(0)->text(), QString::fromUtf8("识别失败：未找到设备"));
    // Starting is blocked while rows are being identified and comes back once they have finished.
    EXPECT_TRUE(factory.StartButton()->isEnabled());
    EXPECT_TRUE(factory.IdentifyButton(0)->isEnabled());

    const std::vector<SimLogLine> played = PlayFrames(1);
    ASSERT_EQ(played.size(), 1u);
    EXPECT_EQ(played[0].meaning, "play segment 1");
    // Six bytes as two digits each with five spaces between them make 17 characters. The first
    // byte is the device ID, 05 rather than the usual 1, and what follows the six bytes is left
    // out of the comparison.
    EXPECT_EQ(played[0].bytes.substr(0, 17), "05 06 00 04 00 01");
    EXPECT_TRUE(PlayFrames(0).empty());
    EXPECT_TRUE(PlayFrames(2).empty());
    EXPECT_TRUE(modules_[1]->Violations().empty());
}

TEST_F(FactoryWindowTest, IdentifySaysWhyAPortCannotBeOpened) {
    FactoryDownloadDlg& factory = Factory();
    factory.PortField(0)->setEditText(QStringLiteral("/nonexistent/tty"));
    factory.IdentifyButton(0)->click();
    ASSERT_TRUE(WaitFor([&] { return !factory.Identifying(0); }));
    const QString prefix = QString::fromUtf8("识别失败：打开串口失败：");
    EXPECT_TRUE(factory.StateLabel(0)->text().startsWith(prefix))
        << factory.StateLabel(0)->text().toStdString();
    // The OS's reason, in the operator's language.
    EXPECT_TRUE(
        factory.StateLabel(0)->text().endsWith(QString::fromStdString(ChineseErrnoText(ENOENT))))
        << factory.StateLabel(0)->text().toStdString();
    // The reason belongs on the row; a message box would hold up the other rows.
    EXPECT_TRUE(messages_.isEmpty()) << messages_.join("|").toStdString();
}

// While the rows download, a row's module is the station's: 识别 sends nothing.
TEST_F(FactoryWindowTest, IdentifyWaitsUntilTheRowsStop) {
    AddModule();
    AddRecordings({300});
    FactoryDownloadDlg& factory = Factory();
    UseModulePorts(factory);
    factory.StartButton()->click();
    ASSERT_TRUE(factory.Running());
    EXPECT_FALSE(factory.IdentifyButton(0)->isEnabled());
    ASSERT_TRUE(WaitFor([&] { return factory.StateLabel(0)->text() == DoneText(); }));
    EXPECT_FALSE(factory.IdentifyButton(0)->isEnabled());
    factory.OnIdentify(0);
    EXPECT_FALSE(factory.Identifying(0));
    EXPECT_EQ(factory.StateLabel(0)->text(), DoneText());
    StopAndWait(factory);
    EXPECT_TRUE(PlayFrames(0).empty());
    EXPECT_TRUE(factory.IdentifyButton(0)->isEnabled());
}

// Not run by default: the window as an operator sees it, for a look at the layout (PELLRUN_SHOTS
// names the folder; run on a real display server such as Xvfb).
TEST_F(FactoryWindowTest, DISABLED_Screenshots) {
    const QString folder = qEnvironmentVariable("PELLRUN_SHOTS", QStringLiteral("/tmp"));
    AddModule();
    AddModule();
    AddRecordings({20000, 40000});
    FactoryDownloadDlg& factory = Factory();
    UseModulePorts(factory);
    factory.AddRow(QStringLiteral("/nonexistent/tty"));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&factory));
    TypeLabel(factory, 0, QString::fromUtf8("工位3"));
    TypeLabel(factory, 1, QString::fromUtf8("工位12"));
    factory.IdentifyButton(0)->click();
    factory.IdentifyButton(2)->click();
    ASSERT_TRUE(WaitFor([&] { return !factory.Identifying(0) && !factory.Identifying(2); }));
    factory.grab().save(folder + "/factory_identified.png");
    factory.RemoveRow(2);
    bool shot = false;
    QObject::connect(&factory, &FactoryDownloadDlg::StateShown, [&](int, const QString& text) {
        if (!shot && text.startsWith(QString::fromUtf8("正在下载"))) {
            shot = true;
            QTimer::singleShot(300, [&] { factory.grab().save(folder + "/factory_writing.png"); });
        }
    });
    factory.StartButton()->click();
    ASSERT_TRUE(WaitFor([&] {
        return factory.StateLabel(0)->text() == DoneText() &&
               factory.StateLabel(1)->text() == DoneText();
    }));
    factory.grab().save(folder + "/factory_done.png");
    StopAndWait(factory);
}

}  // namespace
}  // namespace pellrun::testing
