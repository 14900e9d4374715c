// "模块内容": the table as read from the virtual module, the play command, the export, the
// comparison with a folder, and reads that fail or are stopped.
#include "gui/module_contents_dlg.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <filesystem>

#include "core/download/file_table.h"
#include "core/download/flash_image.h"
#include "core/download/folder_listing.h"
#include "core/download/layout_plan.h"
#include "core/link/serial_port.h"
#include "gui/sound_player.h"
#include "gui/window_exchanges.h"
#include "sim/virtual_module.h"
#include "tests/gui/app/app_fixture.h"
#include "tests/support/virtual_module_fixture.h"
#include "tests/support/wav_fixture.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

class ModuleContentsDlgTest : public AppFixture {
  protected:
    // The faults are fixed when the module starts, so a test that wants other faults closes the
    // port, drops the module and calls Start again, as ErasedModuleAndFailedRead does.
    void Start(std::vector<zelmo::Fault> faults = {}) {
        module_ = pellrun::testing::StartStrictModule(std::move(faults));
        ASSERT_TRUE(module_);
        ASSERT_TRUE(port_.OpenComPort(module_->PortPath(), 115200));
    }
    // The port is closed before the module is asked for its violations. module_ may still be null,
    // when a test never got as far as a started module, hence the guard. The base TearDown comes
    // last.
    void TearDown() override {
        port_.CloseComPort();
        if (module_) {
            EXPECT_TRUE(module_->Violations().empty());
        }
        AppFixture::TearDown();
    }

    // Two 8-bit recordings of 0x100 and 0x80 bytes, as a download leaves them.
    void WriteTwoRecordings() {
        // The header carries the number of recordings, here 2. An entry's end address is
        // exclusive: 0x1180 - 0x1080 gives the 0x100 bytes of the first recording and 0x1280 -
        // 0x1200 the 0x80 bytes of the second.
        const pellrun::Record header = pellrun::HeaderRecord(2);
        const pellrun::Record first = pellrun::EntryRecord(0, 0x1080, 0x1180);
        const pellrun::Record second = pellrun::EntryRecord(0, 0x1200, 0x1280);
        Bytes table;
        // Every record goes into the table twice in a row, header included, so two recordings make
        // six records. The table starts at 0x1000 and has to end before the first audio at 0x1080.
        for (const auto& r : {header, header, first, first, second, second})
            table.insert(table.end(), r.begin(), r.end());
        module_->WriteFlash(0x1000, table);
        module_->WriteFlash(0x1080, pellrun::testing::PatternAudio(0x100, 1));
        module_->WriteFlash(0x1200, pellrun::testing::PatternAudio(0x80, 2));
    }

    // Runs the dialog's next job to its end.
    static bool WaitForJob(CModuleContentsDlg& dialog, const std::function<void()>& start) {
        // QSignalSpy::wait counts only signals that arrive while it runs the event loop. A job
        // must therefore report JobFinished after start() has returned; one emitted inside start()
        // would leave this waiting the full 10 seconds and returning false.
        QSignalSpy finished(&dialog, &CModuleContentsDlg::JobFinished);
        start();
        return finished.wait(10000);
    }

    std::unique_ptr<zelmo::VirtualModule> module_;
    pellrun::SerialPort port_;
    pellrun::gui::WindowExchanges exchanges_{port_};  // runs the dialog's reads, as the window's
};

TEST_F(ModuleContentsDlgTest, ListsTheTable) {
    Start();
    WriteTwoRecordings();
    CModuleContentsDlg dialog(exchanges_.Controller(), 1, nullptr);
    ASSERT_TRUE(WaitForJob(dialog, [&] { dialog.ReadTable(); }));
    QTableWidget* list = dialog.RecordingTable();
    ASSERT_EQ(list->rowCount(), 2);
    EXPECT_EQ(list->item(0, 0)->text(), QStringLiteral("1"));
    EXPECT_EQ(list->item(0, 1)->text(), QStringLiteral("11025 Hz 8 位"));
    EXPECT_EQ(list->item(1, 3)->text(), QStringLiteral("0x001200"));
    EXPECT_EQ(list->item(1, 4)->text(), QStringLiteral("0x001280"));
    EXPECT_EQ(list->horizontalHeaderItem(5)->text(), QStringLiteral("表项"));
    EXPECT_EQ(list->item(1, 5)->text(), QStringLiteral("正确"));
    EXPECT_TRUE(list->isColumnHidden(6));  // no comparison yet
    EXPECT_EQ(dialog.ProgressBar()->value(), 100);
    EXPECT_EQ(dialog.StatusLabel()->text(), QStringLiteral("共 2 段录音"));
    EXPECT_FALSE(dialog.PlayOnModuleButton()->isEnabled());  // nothing selected yet
}

TEST_F(ModuleContentsDlgTest, PlayOnModuleSendsThePlayFrameWithTheDeviceId) {
    Start();
    WriteTwoRecordings();
    CModuleContentsDlg dialog(exchanges_.Controller(), 1, nullptr);
    ASSERT_TRUE(WaitForJob(dialog, [&] { dialog.ReadTable(); }));
    dialog.SelectNumber(2);
    ASSERT_TRUE(dialog.PlayOnModuleButton()->isEnabled());
    ASSERT_TRUE(WaitForJob(dialog, [&] { dialog.PlayOnModuleButton()->click(); }));
    pellrun::testing::Settle(*module_);
    EXPECT_EQ(module_->PlayedSegments(), std::vector<int>{2});
    EXPECT_TRUE(dialog.StatusLabel()->text().contains(QStringLiteral("01 06 00 04 00 02 49 CA")))
        << dialog.StatusLabel()->text().toStdString();
}

// 试听 on a PC without an audio output says so and leaves the dialog ready; with one, 停止 stops
// the playback.
TEST_F(ModuleContentsDlgTest, PreviewWithoutAnOutputSaysSoAndStopEndsAPlayback) {
    Start();
    constexpr std::uint32_t kAudioBytes = 11025 * 3;
    const pellrun::Record header = pellrun::HeaderRecord(1);
    const pellrun::Record entry = pellrun::EntryRecord(0, 0x1080, 0x1080 + kAudioBytes);
    Bytes table;
    for (const auto& r : {header, header, entry, entry})
        table.insert(table.end(), r.begin(), r.end());
    module_->WriteFlash(0x1000, table);
    module_->WriteFlash(0x1080, pellrun::testing::PatternAudio(kAudioBytes, 3));
    CSoundPlayer player;
    player.SetOutputProbe([] { return false; });
    CModuleContentsDlg dialog(exchanges_.Controller(), 1, &player);
    ASSERT_TRUE(WaitForJob(dialog, [&] { dialog.ReadTable(); }));
    dialog.SelectNumber(1);

    ASSERT_TRUE(WaitForJob(dialog, [&] { dialog.PreviewButton()->click(); }));
    EXPECT_EQ(dialog.StatusLabel()->text(), QStringLiteral("没有可用的音频输出设备"));
    EXPECT_EQ(messages_, QStringList({"没有可用的音频输出设备"}));
    EXPECT_TRUE(dialog.PreviewButton()->isEnabled());
    EXPECT_FALSE(dialog.StopButton()->isEnabled());

    player.SetOutputProbe([] { return true; });  // plays to nowhere on the test machine
    ASSERT_TRUE(WaitForJob(dialog, [&] { dialog.PreviewButton()->click(); }));
    EXPECT_EQ(dialog.StatusLabel()->text(), QStringLiteral("正在试听第 1 段"));
    ASSERT_TRUE(dialog.StopButton()->isEnabled());
    dialog.StopButton()->click();
    EXPECT_FALSE(player.IsOpen());
    EXPECT_EQ(dialog.StatusLabel()->text(), QStringLiteral("试听已停止"));
    EXPECT_FALSE(dialog.StopButton()->isEnabled());
}

TEST_F(ModuleContentsDlgTest, ExportWritesEveryRecording) {
    Start();
    WriteTwoRecordings();
    QTemporaryDir folder;
    chosenFolder_ = folder.path();
    CModuleContentsDlg dialog(exchanges_.Controller(), 1, nullptr);
    ASSERT_TRUE(WaitForJob(dialog, [&] { dialog.ReadTable(); }));
    ASSERT_TRUE(WaitForJob(dialog, [&] { dialog.ExportButton()->click(); }));
    const std::filesystem::path out = folder.path().toStdString();
    ASSERT_TRUE(std::filesystem::exists(out / "001.wav"));
    EXPECT_EQ(std::filesystem::file_size(out / "001.wav"), 44u + 0x100);
    EXPECT_EQ(std::filesystem::file_size(out / "002.wav"), 44u + 0x80);
    EXPECT_TRUE(dialog.StatusLabel()->text().startsWith(QStringLiteral("已导出 2 段录音")));
    // Asked for what it is, and next time from where it was last.
    ASSERT_TRUE(WaitForJob(dialog, [&] { dialog.ExportButton()->click(); }));
    EXPECT_EQ(folderCaptions_, QStringList({"选择导出文件夹", "选择导出文件夹"}));
    EXPECT_EQ(folderStarts_, QStringList({QString(), folder.path()}));
}

// A folder of two recordings, and the module holding what a download of it writes.
class CompareWithFolderTest : public ModuleContentsDlgTest {
  protected:
    void SetUp() override {
        ModuleContentsDlgTest::SetUp();
        Start();
        for (const auto& [name, size] :
             std::vector<std::pair<std::string, std::size_t>>{{"a.wav", 0x100}, {"b.wav", 0x900}}) {
            pellrun::testing::WavLayout wav;
            wav.audio = pellrun::testing::PatternAudio(size, static_cast<std::uint8_t>(size));
            folder_.Write(name, pellrun::testing::WavBytes(wav));
        }
        // The plan is kept in a member because the tests take addresses from it. Its rows follow
        // the files, so rows[1] is b.wav, shown as recording 2.
        plan_ = pellrun::PlanLayout(pellrun::ScanFolder(folder_.Path()));
        const pellrun::FlashImage image = pellrun::BuildFlashImage(plan_);
        ASSERT_TRUE(image.ok()) << image.error;
        const std::uint32_t end = plan_.rows.back().end;
        // Image offsets equal flash addresses, so the slice from 0x1000 up to the last row's
        // exclusive end goes back to the same place. Nothing below 0x1000 or past that end is
        // written.
        module_->WriteFlash(0x1000, Bytes(image.bytes.begin() + 0x1000, image.bytes.begin() + end));
        chosenFolder_ = QString::fromStdString(folder_.Path().string());
    }

    pellrun::testing::TempFolder folder_;
    pellrun::LayoutPlan plan_;
};

TEST_F(CompareWithFolderTest, EqualThenTheFirstDifferenceWithItsAddressAndFile) {
    CModuleContentsDlg dialog(exchanges_.Controller(), 1, nullptr);
    dialog.SetRecordingFolder(QStringLiteral("/recordings"));
    ASSERT_TRUE(WaitForJob(dialog, [&] { dialog.ReadTable(); }));
    QTableWidget* list = dialog.RecordingTable();
    const auto compared = [list](int row) {
        return list->item(row, 6) ? list->item(row, 6)->text() : QString();
    };
    ASSERT_TRUE(dialog.CompareButton()->isEnabled());
    ASSERT_TRUE(WaitForJob(dialog, [&] {
        dialog.CompareButton()->click();
        // The comparison runs on the dialog's thread: the window is back at once, with "停止".
        EXPECT_TRUE(dialog.StopButton()->isEnabled());
        EXPECT_FALSE(dialog.CompareButton()->isEnabled());
    }));
    EXPECT_EQ(dialog.StatusLabel()->text(), QStringLiteral("模块与文件夹一致"));
    EXPECT_EQ(messages_, QStringList{QStringLiteral("模块与文件夹一致")});
    EXPECT_EQ(dialog.ProgressBar()->value(), 100);
    EXPECT_FALSE(list->isColumnHidden(6));
    EXPECT_EQ(compared(0), QStringLiteral("一致"));
    EXPECT_EQ(compared(1), QStringLiteral("一致"));

    const std::uint32_t changed = plan_.rows[1].start + 0x123;
    module_->WriteFlash(changed, {static_cast<std::uint8_t>(~module_->FlashAt(changed, 1)[0])});
    ASSERT_TRUE(WaitForJob(dialog, [&] { dialog.CompareButton()->click(); }));
    char address[16];
    std::snprintf(address, sizeof address, "0x%06X", changed);
    const std::string expected = std::string("模块与文件夹不一致：地址 ") + address +
                                 " 处的数据与文件不符（第 2 段，b.wav）";
    EXPECT_EQ(dialog.StatusLabel()->text().toStdString(), expected);
    EXPECT_EQ(messages_.size(), 2);
    EXPECT_EQ(messages_.value(1).toStdString(), expected);
    // The table entries still check; the comparison names the row that differs. The first
    // recording shares the differing sector, so it may differ too.
    EXPECT_EQ(list->item(1, 5)->text(), QStringLiteral("正确"));
    EXPECT_EQ(compared(1), QStringLiteral("不同"));
    EXPECT_EQ(compared(0), QStringLiteral("可能不同"));
    EXPECT_TRUE(dialog.CompareButton()->isEnabled());
    // The chooser started in the recording folder, not where the program was started.
    EXPECT_EQ(folderStarts_, QStringList({"/recordings", "/recordings"}));
}

TEST_F(CompareWithFolderTest, RefusedFilesAskedAboutCancelSendsNothingOkComparesThemAsEmpty) {
    folder_.Write("notes.txt", Bytes{'h', 'i'});
    answer_ = false;
    CModuleContentsDlg dialog(exchanges_.Controller(), 1, nullptr);
    QSignalSpy finished(&dialog, &CModuleContentsDlg::JobFinished);
    dialog.CompareButton()->click();
    ASSERT_EQ(questions_.size(), 1);
    EXPECT_TRUE(questions_[0].startsWith(QStringLiteral("以下文件不能下载，其编号将留空：")));
    EXPECT_TRUE(questions_[0].contains(QStringLiteral("notes.txt")));
    EXPECT_FALSE(dialog.Busy());
    EXPECT_TRUE(finished.isEmpty());
    pellrun::testing::Settle(*module_);
    EXPECT_TRUE(module_->Events().empty());

    // Accepted, the third number is compared as empty: the module's table counts two, not three.
    answer_ = true;
    ASSERT_TRUE(WaitForJob(dialog, [&] { dialog.CompareButton()->click(); }));
    EXPECT_EQ(questions_.size(), 2);
    const QString text = dialog.StatusLabel()->text();
    EXPECT_TRUE(text.startsWith(QStringLiteral("模块与文件夹不一致：地址 0x00100")) &&
                text.endsWith(QStringLiteral("处的数据与文件不符（文件表）")))
        << text.toStdString();
}

TEST_F(ModuleContentsDlgTest, ErasedModuleAndFailedRead) {
    Start();
    CModuleContentsDlg dialog(exchanges_.Controller(), 1, nullptr);
    ASSERT_TRUE(WaitForJob(dialog, [&] { dialog.ReadTable(); }));
    EXPECT_EQ(dialog.StatusLabel()->text(), QStringLiteral("模块中没有录音（文件表为空）"));
    EXPECT_FALSE(dialog.ExportButton()->isEnabled());

    port_.CloseComPort();
    module_.reset();
    Start({{zelmo::FaultKind::Silent, 0}});
    CModuleContentsDlg silent(exchanges_.Controller(), 1, nullptr);
    ASSERT_TRUE(WaitForJob(silent, [&] { silent.ReadTable(); }));
    // What to check, not only that it failed.
    EXPECT_EQ(silent.StatusLabel()->text(),
              QString::fromStdString(pellrun::ui::ContentsReadFailureText(
                  pellrun::LinkResult::Fail(pellrun::LinkError::TimedOut), 0x1000)));
    EXPECT_TRUE(silent.StatusLabel()->text().contains(QStringLiteral("模块是否上电")));
}

TEST_F(ModuleContentsDlgTest, RefusedWhileAnotherExchangeHoldsThePort) {
    Start();
    CModuleContentsDlg dialog(exchanges_.Controller(), 1, nullptr);
    {
        auto exchange = port_.LockExchange();  // as a download pass holds it
        ASSERT_TRUE(WaitForJob(dialog, [&] { dialog.ReadTable(); }));
    }
    EXPECT_EQ(messages_, QStringList{QStringLiteral("正在下载，请先停止下载")});
}

TEST_F(ModuleContentsDlgTest, StopEndsALongRead) {
    Start();
    const pellrun::Record header = pellrun::HeaderRecord(1);
    const pellrun::Record entry = pellrun::EntryRecord(0, 0x1080, 0x400000);
    Bytes table;
    for (const auto& r : {header, header, entry, entry})
        table.insert(table.end(), r.begin(), r.end());
    module_->WriteFlash(0x1000, table);
    QTemporaryDir folder;
    chosenFolder_ = folder.path();
    CModuleContentsDlg dialog(exchanges_.Controller(), 1, nullptr);
    ASSERT_TRUE(WaitForJob(dialog, [&] { dialog.ReadTable(); }));
    QSignalSpy finished(&dialog, &CModuleContentsDlg::JobFinished);
    dialog.ExportButton()->click();
    EXPECT_TRUE(dialog.StopButton()->isEnabled());
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.ProgressBar()->value() > 0; }, 5000));
    dialog.StopButton()->click();
    ASSERT_TRUE(finished.wait(5000));
    EXPECT_EQ(dialog.StatusLabel()->text(), QStringLiteral("读取已停止"));
    EXPECT_FALSE(
        std::filesystem::exists(std::filesystem::path(folder.path().toStdString()) / "001.wav"));
}

}  // namespace
