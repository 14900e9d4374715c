// The window's production jobs against the virtual module: a job opened with its folder, name and
// next device ID shown; its download writing the job's settings with the module's own ID; a
// changed folder refused; the settings dialogs held to the job; closing it.
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>

#include "core/record/production_record.h"
#include "gui/channel_set_dlg.h"
#include "gui/device_set_dlg.h"
#include "gui/new_job_dlg.h"
#include "gui/rec_app.h"
#include "gui/window_exchanges.h"
#include "tests/gui/window/job_fixture.h"
#include "tests/gui/window/window_fixture.h"

namespace pellrun::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;

class JobWindowTest : public WindowTest {
  protected:
    pellrun::ProductionJob WriteJob() {
        const QString file = exeDirectory_.filePath("door.job");
        chosenJobFile_ = file;
        return WriteTestJob(folder_.Path(), QFile::encodeName(file).toStdString());
    }

    void OpenJobFromMenu() {
        QAction* item = Window().CommandAction(kCmdOpenJob);
        ASSERT_NE(item, nullptr);
        item->trigger();
    }

    std::vector<pellrun::RecordRow> RecordRows() {
        auto opened = pellrun::ProductionRecord::Open(
            {QFile::encodeName(exeDirectory_.filePath("records.db")).toStdString(), {}});
        EXPECT_TRUE(opened.record) << opened.error;
        std::vector<pellrun::RecordRow> rows;
        std::string error;
        if (opened.record) {
            EXPECT_TRUE(opened.record->List({}, rows, error)) << error;
        }
        return rows;
    }

    QString Title() { return Window().windowTitle(); }
    QString Status() { return Window().StatusLabel()->text(); }
};

TEST_F(JobWindowTest, AJobsDownloadWritesItsSettingsWithEachModulesOwnId) {
    zelmo::Options strict;
    strict.strict = true;
    StartModule(strict);
    const auto audio = AddRecordings({900, 300});
    const pellrun::ProductionJob job = WriteJob();
    chosenFolder_.clear();
    Window().CommandAction(kCmdCloseJob)->trigger();  // nothing open: nothing happens

    OpenJobFromMenu();
    ASSERT_TRUE(messages_.isEmpty()) << messages_.join(", ").toStdString();
    EXPECT_EQ(Title(), QStringLiteral("Zelmo_REC V4.0 — 作业：门铃 A"));
    EXPECT_EQ(Status(), QStringLiteral("未连接　作业：门铃 A　下一个设备ID：5"));
    EXPECT_EQ(Window().RecordingList()->GetItemCount(), 2);

    ConnectToModule();
    EXPECT_TRUE(Status().endsWith(QStringLiteral("　作业：门铃 A　下一个设备ID：5")))
        << Status().toStdString();
    AnswerMode(CDownloadModeDlg::kFullSpeed);
    AnswerPrompt(true);  // the same module again, asked and confirmed: it takes the next ID
    AnswerPrompt(false);
    Window().CommandAction(kCmdDownload)->trigger();
    ASSERT_TRUE(WaitForWorkerEnd());
    EXPECT_TRUE(answers_.AllAnswered());
    EXPECT_TRUE(messages_.isEmpty()) << messages_.join(", ").toStdString();

    const pellrun::ConfigBlock written = pellrun::BlockWithDeviceId(job.block, 6);
    EXPECT_EQ(module_->FlashAt(0, 16), Bytes(written.begin(), written.end()));
    EXPECT_EQ(module_->FlashAt(0x1080, audio[0].size()), audio[0]);
    EXPECT_EQ(module_->FlashAt(0x1500, audio[1].size()), audio[1]);  // 0x1080 + 900, paged
    EXPECT_TRUE(module_->Violations().empty());
    EXPECT_TRUE(Status().endsWith(QStringLiteral("下一个设备ID：7"))) << Status().toStdString();

    const auto rows = RecordRows();
    ASSERT_EQ(rows.size(), 2u);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].outcome, pellrun::RecordOutcome::Done);
        EXPECT_EQ(rows[i].job, "门铃 A");
        EXPECT_EQ(rows[i].verifyAsked, "quick");
        EXPECT_EQ(rows[i].jobSha256.size(), 64u);
    }
    EXPECT_EQ(rows[0].deviceId.value_or(0) + rows[1].deviceId.value_or(0), 5 + 6);
}

TEST_F(JobWindowTest, AFolderThatChangedIsRefusedAndRunsNothing) {
    StartModule();
    AddRecordings({400, 300});
    WriteJob();
    folder_.Write("rec001.wav", WavBytes(WavLayout{}));

    OpenJobFromMenu();
    EXPECT_EQ(messages_, QStringList({"作业的录音文件夹已改变：rec001.wav 已修改"}));
    EXPECT_EQ(Title(), QStringLiteral("Zelmo_REC V4.0 "));
    EXPECT_FALSE(Window().Job().IsOpen());

    // Opened, then changed before its download: refused before any frame.
    AddRecordings({400, 300});
    messages_.clear();
    OpenJobFromMenu();
    ASSERT_TRUE(Window().Job().IsOpen()) << messages_.join(", ").toStdString();
    ConnectToModule();
    const Bytes before = module_->FlashAt(0, 0x2000);
    folder_.Write("rec002.wav", WavBytes(WavLayout{}));
    Window().CommandAction(kCmdDownload)->trigger();
    EXPECT_EQ(messages_, QStringList({"作业的录音文件夹已改变：rec002.wav 新增"}));
    EXPECT_FALSE(Window().HasWorker());
    EXPECT_EQ(module_->FlashAt(0, 0x2000), before);
}

TEST_F(JobWindowTest, TheSettingsDialogsShowTheJobAndWriteNothingElse) {
    StartModule();
    AddRecordings({400});
    const pellrun::ProductionJob job = WriteJob();
    OpenJobFromMenu();
    ConnectToModule();

    bool fieldsLocked = false;
    QString rateShown, idShown;
    answers_.Add<CDeviceSetDlg>([&](CDeviceSetDlg& dialog) {
        QCoreApplication::processEvents();
        fieldsLocked = !dialog.RateList()->isEnabled() && !dialog.RelayModeList()->isEnabled();
        rateShown = dialog.RateList()->currentText();
        idShown = dialog.DeviceIdEdit()->text();
        dialog.DeviceIdEdit()->setText(QStringLiteral("30"));
        dialog.SetButton()->click();
        // A module that was given 17 before: its settings are written again.
        pellrun::DeviceIdSource& ids = *Window().Job().DeviceIds();
        for (int id = 5; id <= 17; ++id)
            ids.Settle(0, *ids.Take(0).id, true);
        dialog.DeviceIdEdit()->setText(QStringLiteral("17"));
        dialog.SetButton()->click();
        WaitFor([&] { return messages_.size() == 2; }, 10000);
        dialog.close();
    });
    Window().CommandAction(kCmdDeviceSet)->trigger();
    EXPECT_TRUE(fieldsLocked);
    EXPECT_EQ(rateShown, QStringLiteral("115200 BPS"));
    EXPECT_EQ(idShown, QStringLiteral("5"));
    EXPECT_EQ(messages_,
              QStringList({"作业已打开：设备ID只能是本作业已完成模块的设备ID（请先读取模块）",
                           "设置完成"}));
    const pellrun::ConfigBlock written = pellrun::BlockWithDeviceId(job.block, 17);
    EXPECT_EQ(module_->FlashAt(0, 16), Bytes(written.begin(), written.end()));

    messages_.clear();
    Window().CommandAction(kCmdChannelSet)->trigger();
    EXPECT_EQ(messages_, QStringList({"作业使用设备设置，请在“设置”中查看"}));
    EXPECT_TRUE(answers_.AllAnswered());
}

TEST_F(JobWindowTest, ANewJobSavesTheFolderTheLastSettingsAndTheIds) {
    StartModule();
    AddRecordings({400});
    chosenJobFile_ = exeDirectory_.filePath("new.job");
    auto answerNewJob = [this] {
        answers_.Add<CNewJobDlg>([](CNewJobDlg& dialog) {
            dialog.NameEdit()->setText(QStringLiteral("门铃 C"));
            dialog.IdsEdit()->setText(QStringLiteral("5-6"));
            dialog.OkButton()->click();
        });
    };
    answerNewJob();
    Window().CommandAction(kCmdNewJob)->trigger();
    EXPECT_EQ(
        messages_,
        QStringList({"请先用“设置”或“分路设置”写入模块的设置：新作业保存最近一次写入的设置"}));
    EXPECT_FALSE(QFileInfo::exists(chosenJobFile_));

    ConnectToModule();
    messages_.clear();
    answers_.Add<CDeviceSetDlg>([&](CDeviceSetDlg& dialog) {
        WaitFor([&] { return messages_.size() == 1; }, 5000);  // the erased module's opening read
        dialog.RateList()->setCurrentIndex(pellrun::kRateCount - 1);
        dialog.SetButton()->click();
        WaitFor([&] { return messages_.size() == 2; }, 10000);
        dialog.close();
    });
    Window().CommandAction(kCmdDeviceSet)->trigger();
    ASSERT_EQ(messages_.size(), 2) << messages_.join(", ").toStdString();
    EXPECT_EQ(messages_[1], QStringLiteral("设置完成"));

    answerNewJob();
    Window().CommandAction(kCmdNewJob)->trigger();
    EXPECT_EQ(messages_.size(), 2) << messages_.join(", ").toStdString();
    ASSERT_TRUE(Window().Job().IsOpen());
    EXPECT_EQ(Title(), QStringLiteral("Zelmo_REC V4.0 — 作业：门铃 C"));
    const pellrun::ProductionJob& job = Window().Job().Job().job;
    EXPECT_EQ(job.ids, (std::vector<int>{5, 6}));
    EXPECT_EQ(job.block[1], pellrun::kBaudCodes[pellrun::kRateCount - 1]);
    EXPECT_EQ(job.files.size(), 1u);
    EXPECT_TRUE(answers_.AllAnswered());

    // After a per-channel write, a new job holds the per-channel block.
    Window().CommandAction(kCmdCloseJob)->trigger();
    pellrun::ChannelPositionsSet channels{};
    channels[0].input = 2;
    const pellrun::ConfigBlock perChannel = pellrun::ChannelSettingsBlock(2, 9, channels);
    bool written = false;
    ASSERT_TRUE(Window().Module().Controller().WriteSettings(
        ui::SettingsLayout::Channels, perChannel, false,
        [&](const ui::Exchanged<pellrun::ConfigWriteResult>& end) {
            written = !end.lineBusy && end.value.Applied();
        }));
    ASSERT_TRUE(WaitFor([&] { return written; }, 10000));
    chosenJobFile_ = exeDirectory_.filePath("channels.job");
    QString settingsTold;
    answers_.Add<CNewJobDlg>([&](CNewJobDlg& dialog) {
        settingsTold = dialog.SettingsLabel()->text();
        dialog.OkButton()->click();
    });
    Window().CommandAction(kCmdNewJob)->trigger();
    EXPECT_EQ(settingsTold, QStringLiteral("设置：最近一次“分路设置”写入的分路设置"));
    ASSERT_TRUE(Window().Job().IsOpen()) << messages_.join(", ").toStdString();
    const pellrun::ProductionJob& channelJob = Window().Job().Job().job;
    EXPECT_EQ(channelJob.layout, pellrun::JobLayout::Channels);
    EXPECT_EQ(channelJob.block, perChannel);  // no ID range: the one ID written
    messages_.clear();
    Window().CommandAction(kCmdDeviceSet)->trigger();
    EXPECT_EQ(messages_, QStringList({"作业使用分路设置，请在“分路设置”中查看"}));
}

TEST_F(JobWindowTest, PellrunJobFileOpensTheJobOnceTheWindowIsUp) {
    AddRecordings({400});
    WriteJob();
    CRecApp::StartWith(Window(),
                       {QStringLiteral("pellrun"), QStringLiteral("--job"), chosenJobFile_});
    ASSERT_TRUE(WaitFor([&] { return Window().Job().IsOpen(); }, 5000));
    EXPECT_TRUE(messages_.isEmpty()) << messages_.join(", ").toStdString();
    EXPECT_EQ(Title(), QStringLiteral("Zelmo_REC V4.0 — 作业：门铃 A"));
    EXPECT_EQ(Window().RecordingList()->GetItemCount(), 1);

    // A file that is not there is told, and the window stays in the job it has.
    CRecApp::StartWith(Window(), {QStringLiteral("pellrun"), QStringLiteral("--job"),
                                  exeDirectory_.filePath("missing.job")});
    ASSERT_TRUE(WaitFor([&] { return !messages_.isEmpty(); }, 5000));
    EXPECT_TRUE(messages_[0].contains(QStringLiteral("missing.job"))) << messages_[0].toStdString();
    EXPECT_EQ(Title(), QStringLiteral("Zelmo_REC V4.0 — 作业：门铃 A"));
}

// The status line names the job and the next ID in a label of fixed width: a long name is cut,
// never the connection or the ID, and the handshake label keeps the room its text needs.
TEST_F(JobWindowTest, TheStatusLineFitsItsLabelWithTheNextIdWhole) {
    AddRecordings({400});
    struct Case {
        QString name;
        bool whole;
    };
    for (const auto& [name, whole] :
         {Case{QStringLiteral("门铃 A"), true},
          Case{QStringLiteral("门铃 A 型 二号楼东门 全部语音 2027 年春季版"), false}}) {
        SCOPED_TRACE(name.toStdString());
        pellrun::ProductionJob job = WriteJob();
        job.name = name.toStdString();
        ASSERT_EQ(pellrun::WriteJobFile(QFile::encodeName(chosenJobFile_).toStdString(), job), "");
        OpenJobFromMenu();
        ASSERT_TRUE(Window().Job().IsOpen()) << messages_.join(", ").toStdString();
        QLabel* status = Window().StatusLabel();
        const QString shown = status->text();
        EXPECT_LE(status->fontMetrics().horizontalAdvance(shown), status->contentsRect().width())
            << shown.toStdString();
        EXPECT_TRUE(shown.startsWith(QStringLiteral("未连接　作业：门铃"))) << shown.toStdString();
        EXPECT_TRUE(shown.endsWith(QStringLiteral("　下一个设备ID：5"))) << shown.toStdString();
        EXPECT_EQ(shown.contains(name), whole) << shown.toStdString();
        EXPECT_EQ(shown.contains(QStringLiteral("…")), !whole) << shown.toStdString();
        QLabel* handshake = Window().HandshakeLabel();
        EXPECT_FALSE(handshake->geometry().intersects(status->geometry()));
        EXPECT_GE(handshake->contentsRect().width(),
                  handshake->fontMetrics().horizontalAdvance(
                      QStringLiteral("正在握手，等待硬件连接...")));
        Window().CommandAction(kCmdCloseJob)->trigger();
    }
    EXPECT_FALSE(Window().Job().IsOpen());
    EXPECT_EQ(Window().StatusLabel()->geometry().width(), 300);
}

TEST_F(JobWindowTest, ClosingTheJobReturnsToTheFreeMode) {
    AddRecordings({400});
    WriteJob();
    OpenJobFromMenu();
    ASSERT_TRUE(Window().Job().IsOpen());
    chosenFolder_ = QString::fromStdString(folder_.Path().string());
    Window().CommandAction(kCmdOpenFolder)->trigger();
    EXPECT_EQ(messages_, QStringList({"作业已打开，请先关闭作业"}));
    EXPECT_EQ(chooserRuns_, 1);  // the folder of the test's set-up only

    Window().CommandAction(kCmdCloseJob)->trigger();
    EXPECT_FALSE(Window().Job().IsOpen());
    EXPECT_EQ(Title(), QStringLiteral("Zelmo_REC V4.0 "));
    EXPECT_EQ(Status(), QStringLiteral("未连接"));
    Window().CommandAction(kCmdOpenFolder)->trigger();
    EXPECT_EQ(chooserRuns_, 2);
    EXPECT_EQ(messages_.size(), 1);
}

}  // namespace
}  // namespace pellrun::testing
