// "录音下载" through the window against the virtual module: progress, prompts, stop, exit,
// counters and the preview.
#include <gmock/gmock.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QRegularExpression>
#include <QToolButton>

#include "core/download/station.h"
#ifdef PELLRUN_HAS_RECORD
#include "core/record/production_record.h"
#endif
#include "gui/sound_player.h"
#include "gui/window_download_front.h"
#include "tests/gui/window/window_fixture.h"

namespace pellrun::testing {
namespace {

using DownloadWindowTest = WindowTest;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t kAudioStart = 0x1080;

std::uint32_t RoundUpToPage(std::uint32_t address) {
    return (address + 255) / 256 * 256;
}

TEST_F(DownloadWindowTest, RefusesWhatItCannotDo) {
    Window().CommandAction(kCmdDownload)->trigger();
    EXPECT_EQ(messages_, QStringList({"请先选择录音文件"}));
    AddRecordings({10});
    Window().CommandAction(kCmdDownload)->trigger();
    EXPECT_EQ(messages_, QStringList({"请先选择录音文件", "请先进行设备连接"}));
    EXPECT_FALSE(Window().HasWorker());
    EXPECT_EQ(answers_.Answered(), 0);
}

TEST_F(DownloadWindowTest, ModulesOneAfterAnotherByteExact) {
    zelmo::Options strict;
    strict.strict = true;
    StartModule(strict);
    ConnectToModule();
    const auto audio = AddRecordings({1000, 300, 5000});
    AnswerMode(CDownloadModeDlg::kFullSpeed);
    AnswerPrompt(true);
    AnswerPrompt(false);
    exchangeAtPrompt_ = true;
    QStringList progressSeen;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        const QString text = Progress(2);
        if (progressSeen.isEmpty() || progressSeen.back() != text) progressSeen << text;
    });
    watch.start(1);

    Window().CommandAction(kCmdDownload)->trigger();
    EXPECT_TRUE(Window().HasWorker());
    ASSERT_TRUE(WaitForWorkerEnd());

    EXPECT_TRUE(answers_.AllAnswered());
    EXPECT_EQ(promptCounts_, (std::vector<int>{1, 2}));
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(Progress(row), QStringLiteral("100%"));
    EXPECT_THAT(progressSeen, ::testing::Contains(QStringLiteral("0%")));
    EXPECT_TRUE(progressSeen.filter(QRegularExpression("^[1-9][0-9]? %$")).size() > 0);
    EXPECT_EQ(Window().PassCount(), 2);
    EXPECT_EQ(Window().CompletionCounter(), 2);
    EXPECT_EQ(Window().CounterLabel()->text(), QStringLiteral("已下载完成次数：2"));
    EXPECT_TRUE(ReadSettings().contains("[DATA]\nRunTime=2\n")) << ReadSettings().toStdString();
    EXPECT_EQ(Window().DownloadFrontOfWindow().SelectionMark(), -1);
    EXPECT_TRUE(Window().RecordingList()->selectionModel()->selectedIndexes().isEmpty());
    EXPECT_EQ(Window().HandshakeLabel()->text(), QString());
    EXPECT_TRUE(messages_.isEmpty()) << messages_.join(", ").toStdString();
    EXPECT_TRUE(questions_.isEmpty()) << questions_.join(", ").toStdString();
    EXPECT_EQ(module_->ModuleNumber(), 2);
    EXPECT_TRUE(Window().Connected());
#ifdef PELLRUN_HAS_RECORD
    {  // each module left its row in the production record beside settings.ini
        auto opened = pellrun::ProductionRecord::Open(
            {QFile::encodeName(QFileInfo(SettingsPath()).dir().filePath("records.db"))
                 .toStdString(),
             {}});
        ASSERT_TRUE(opened.record) << opened.error;
        std::vector<pellrun::RecordRow> rows;
        std::string error;
        ASSERT_TRUE(opened.record->List({}, rows, error)) << error;
        ASSERT_EQ(rows.size(), 2u);
        for (const pellrun::RecordRow& row : rows) {
            EXPECT_EQ(row.outcome, pellrun::RecordOutcome::Done);
            EXPECT_EQ(row.verifyAsked, "full");
            EXPECT_EQ(row.port, module_->PortPath());
            EXPECT_EQ(row.recordings, 3);
        }
    }
#endif

    EXPECT_EQ(module_->FlashAt(0x1000, 8), (Bytes{0xFD, 0x03, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    std::uint32_t start = kAudioStart;
    for (const Bytes& recording : audio) {
        EXPECT_EQ(module_->FlashAt(start, recording.size()), recording);
        start = RoundUpToPage(start + static_cast<std::uint32_t>(recording.size()));
    }
    EXPECT_TRUE(module_->Violations().empty());
}

// 继续下载 with the module left in place: the window asks before writing it again, and "取消"
// leaves it written once and counted once; the module exchanged in then is written and counted.
TEST_F(DownloadWindowTest, ContinueWithoutAnExchangeAsksAndDoesNotCount) {
    StartModule();
    ConnectToModule();
    const auto audio = AddRecordings({1000});
    AnswerMode(CDownloadModeDlg::kFullSpeed);
    AnswerPrompt(true);
    AnswerPrompt(false);
    answer_ = false;
    Window().CommandAction(kCmdDownload)->trigger();
    ASSERT_TRUE(WaitFor([this] {
        return Window().HandshakeLabel()->text() == QStringLiteral("请更换模块，等待新模块...");
    }));
    EXPECT_EQ(questions_, QStringList{OperatorText(ui::Text::RewriteHeldModule)});
    EXPECT_EQ(Window().PassCount(), 1);
    EXPECT_EQ(Window().CompletionCounter(), 1);
    EXPECT_EQ(promptCounts_, std::vector<int>{1});

    module_->Exchange();
    ASSERT_TRUE(WaitForWorkerEnd());
    EXPECT_TRUE(answers_.AllAnswered());
    EXPECT_EQ(questions_.size(), 1);
    EXPECT_EQ(promptCounts_, (std::vector<int>{1, 2}));
    EXPECT_EQ(Window().PassCount(), 2);
    EXPECT_EQ(Window().CompletionCounter(), 2);
    EXPECT_EQ(module_->ModuleNumber(), 2);
    EXPECT_EQ(module_->FlashAt(kAudioStart, audio[0].size()), audio[0]);
    EXPECT_TRUE(messages_.isEmpty()) << messages_.join(", ").toStdString();
}

// A name that is not valid UTF-8 (possible on Linux) is written from the bytes the folder listed,
// at the number its place gives it: after every valid name.
TEST_F(DownloadWindowTest, ANameThatIsNotUtf8IsWrittenAtItsNumber) {
    StartModule();
    ConnectToModule();
    const std::string names[] = {"a.wav", "b\xFF.wav", "c.wav"};
    std::vector<Bytes> audios;
    for (std::size_t i = 0; i < 3; ++i) {
        WavLayout wav;
        wav.audio = PatternAudio(300 + 100 * i, static_cast<std::uint8_t>(1 + i * 31));
        folder_.Write(names[i], WavBytes(wav));
        audios.push_back(wav.audio);
    }
    OpenFolder();
    ASSERT_EQ(Window().RecordingList()->GetItemCount(), 3);
    ASSERT_EQ(Window().ListedFiles().size(), 3u);
    EXPECT_EQ(Window().ListedFiles()[2].path.filename().string(), names[1]);
    AnswerMode(CDownloadModeDlg::kFullSpeed);
    AnswerPrompt(false);

    Window().CommandAction(kCmdDownload)->trigger();
    ASSERT_TRUE(WaitForWorkerEnd());

    EXPECT_TRUE(messages_.isEmpty()) << messages_.join(", ").toStdString();
    EXPECT_EQ(promptCounts_, (std::vector<int>{1}));
    EXPECT_EQ(Progress(2), QStringLiteral("100%"));
    EXPECT_EQ(module_->FlashAt(0x1000, 2), (Bytes{0xFD, 0x03}));
    std::uint32_t start = kAudioStart;
    for (std::size_t listed : {0, 2, 1}) {
        const Bytes& audio = audios[listed];
        EXPECT_EQ(module_->FlashAt(start, audio.size()), audio) << names[listed];
        start = RoundUpToPage(start + static_cast<std::uint32_t>(audio.size()));
    }
    // The entry of number 3, "b\xFF.wav": from 0x1400 (after 300 and 500 bytes, each page
    // aligned) to 0x1590.
    EXPECT_EQ(module_->FlashAt(0x1031, 6), (Bytes{0x00, 0x14, 0x00, 0x00, 0x15, 0x90}));
}

TEST_F(DownloadWindowTest, StopInTheMiddle) {
    StartModule();
    ConnectToModule();
    AddRecordings({60000, 60000, 60000});
    AnswerMode(CDownloadModeDlg::kFullSpeed);

    // "下载停止" waits for the worker, dispatching events.
    ASSERT_TRUE(DownloadAndActWhen([&] { return Writing(0); },
                                   [&] { Window().CommandAction(kCmdDownloadStop)->trigger(); }));
    ASSERT_TRUE(WaitForWorkerEnd());

    EXPECT_TRUE(answers_.AllAnswered());
    EXPECT_THAT(Progress(0).toStdString(), ::testing::MatchesRegex("[1-9][0-9]? %"));
    EXPECT_EQ(Progress(1), QStringLiteral("0%"));
    EXPECT_EQ(Progress(2), QStringLiteral("0%"));
    // A stopped module is not done: no prompt, no count, and the operator is told.
    EXPECT_TRUE(promptCounts_.empty());
    EXPECT_EQ(Window().PassCount(), 0);
    EXPECT_EQ(Window().CompletionCounter(), 0);
    EXPECT_EQ(messages_, QStringList({"下载已停止，本模块未完成"}));
    EXPECT_EQ(module_->HandshakeCount(), 2);  // the connection's and the one pass's
    EXPECT_EQ(Window().DownloadStation().StopFlag(), 1);

    // "下载停止" with no worker changes nothing.
    Window().CommandAction(kCmdDownloadStop)->trigger();
    EXPECT_EQ(Window().DownloadStation().StopFlag(), 1);
}

TEST_F(DownloadWindowTest, ExitDuringADownloadWaitsForTheWorker) {
    StartModule();
    ConnectToModule();
    AddRecordings({60000, 60000});
    AnswerMode(CDownloadModeDlg::kFullSpeed);

    ASSERT_TRUE(DownloadAndActWhen([&] { return Writing(0); },
                                   [&] {
                                       Window().setResult(-1);
                                       Window().CommandAction(kCmdExit)->trigger();
                                   }));

    EXPECT_FALSE(Window().HasWorker());
    EXPECT_FALSE(Window().isVisible());
    EXPECT_EQ(Window().result(), 0);
    EXPECT_TRUE(answers_.AllAnswered());
    EXPECT_NE(Progress(0), QStringLiteral("100%"));
    EXPECT_FALSE(Window().Port().IsOpen());
    // The stopped pass is not counted.
    EXPECT_FALSE(ReadSettings().contains("RunTime=1"));
}

// The close box (Alt+F4, the system menu's Close) stops the worker as "退出" does, then writes the
// counter; Enter and Esc during the download end nothing.
TEST_F(DownloadWindowTest, CloseBoxDuringADownloadJoinsTheWorker) {
    StartModule();
    ConnectToModule();
    AddRecordings({60000, 60000});
    AnswerMode(CDownloadModeDlg::kFullSpeed);
    bool keysIgnored = false;

    ASSERT_TRUE(DownloadAndActWhen([&] { return Writing(0); },
                                   [&] {
                                       QTest::keyClick(Window().RecordingList(), Qt::Key_Return);
                                       QTest::keyClick(Window().RecordingList(), Qt::Key_Escape);
                                       keysIgnored = Window().isVisible() && Window().HasWorker();
                                       Window().close();
                                   }));

    EXPECT_TRUE(keysIgnored);
    EXPECT_FALSE(Window().HasWorker());
    EXPECT_FALSE(Window().isVisible());
    EXPECT_TRUE(answers_.AllAnswered());
    EXPECT_NE(Progress(1), QStringLiteral("100%"));
    // The module left half written is said, and not counted; the counter is written on the way out.
    EXPECT_EQ(messages_, QStringList({"下载已停止，本模块未完成"}));
    EXPECT_TRUE(promptCounts_.empty());
    EXPECT_EQ(Window().CompletionCounter(), 0);
    EXPECT_TRUE(ReadSettings().contains("[DATA]\nRunTime=0\n")) << ReadSettings().toStdString();
}

// A stray 退出 or close box during a download is asked about first; declined, the download goes on.
TEST_F(DownloadWindowTest, EndingTheWindowDuringADownloadAsksFirst) {
    struct Way {
        const char* name;
        std::function<void(CMainDlg&)> end;
    };
    const Way ways[] = {
        {"close box", [](CMainDlg& w) { w.close(); }},
        {"退出", [](CMainDlg& w) { w.CommandAction(kCmdExit)->trigger(); }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        StartModule();
        ConnectToModule();
        AddRecordings({60000});
        AnswerMode(CDownloadModeDlg::kFullSpeed);
        AnswerPrompt(false);
        questions_.clear();
        answer_ = false;
        bool stillRunning = false;
        ASSERT_TRUE(DownloadAndActWhen([&] { return Writing(0); },
                                       [&] {
                                           way.end(Window());
                                           stillRunning =
                                               Window().isVisible() && Window().HasWorker();
                                       }));
        EXPECT_TRUE(stillRunning);
        EXPECT_EQ(questions_, QStringList({"正在下载，确定要停止并退出吗？"}));
        ASSERT_TRUE(WaitForWorkerEnd());
        EXPECT_EQ(Progress(0), QStringLiteral("100%"));
        answer_ = true;
        window_.reset();
        module_->Stop();
    }
}

// However the window ends during a download, the worker has been stopped and joined by the time
// the window's ending returns, before the window can go.
TEST_F(DownloadWindowTest, EveryWayOutDuringADownloadJoinsTheWorkerFirst) {
    struct Way {
        const char* name;
        std::function<void(CMainDlg&)> end;
    };
    const Way ways[] = {
        {"close box", [](CMainDlg& w) { w.close(); }},
        {"退出", [](CMainDlg& w) { w.CommandAction(kCmdExit)->trigger(); }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        StartModule();
        ConnectToModule();
        AddRecordings({60000});
        AnswerMode(CDownloadModeDlg::kFullSpeed);
        bool joined = false;
        ASSERT_TRUE(DownloadAndActWhen([&] { return Writing(0); },
                                       [&] {
                                           way.end(Window());
                                           joined = !Window().HasWorker() &&
                                                    Window().DownloadStation().State() ==
                                                        pellrun::EngineState::Idle;
                                       }));
        EXPECT_TRUE(joined);
        EXPECT_FALSE(Window().isVisible());
        EXPECT_TRUE(answers_.AllAnswered());
        EXPECT_TRUE(promptCounts_.empty());  // a stopped module is not done
        window_.reset();
        module_->Stop();
    }
}

// Connect and disconnect would pull the port from under the worker: both refuse while it exists.
TEST_F(DownloadWindowTest, ConnectAndDisconnectRefuseDuringADownload) {
    StartModule();
    ConnectToModule();
    AddRecordings({100});
    AnswerMode(CDownloadModeDlg::kFullSpeed);
    QStringList busy;
    int questions = -1;
    answers_.Add<CDownloadDoneDlg>([&](CDownloadDoneDlg& prompt) {
        messages_.clear();
        Window().CommandAction(kCmdDeviceConnect)->trigger();
        busy = messages_;
        questions = static_cast<int>(questions_.size());  // not even the disconnect question
        prompt.FinishButton()->click();
    });
    Window().CommandAction(kCmdDownload)->trigger();
    ASSERT_TRUE(WaitForWorkerEnd());
    EXPECT_EQ(busy, QStringList({"正在下载，请先停止下载"}));
    EXPECT_EQ(questions, 0);
    EXPECT_TRUE(Window().Connected());
    EXPECT_TRUE(Window().Port().IsOpen());
}

TEST_F(DownloadWindowTest, EscInTheModePromptStartsNothing) {
    StartModule();
    ConnectToModule();
    AddRecordings({100});
    Window().RecordingList()->SetItemText(0, 2, QStringLiteral("x"));
    AnswerMode(CDownloadModeDlg::kNoMode);
    Window().CommandAction(kCmdDownload)->trigger();
    EXPECT_TRUE(answers_.AllAnswered());
    EXPECT_FALSE(Window().HasWorker());
    EXPECT_EQ(Progress(0), QStringLiteral("x"));
    EXPECT_EQ(Window().DownloadStation().StopFlag(), 0);
    EXPECT_EQ(Window().DownloadStation().PreviewFlag(), 0);
    EXPECT_EQ(module_->HandshakeCount(), 1);  // only the connect's
}

// While a worker exists the commands that would change the list or mix frames refuse.
TEST_F(DownloadWindowTest, BusyWhileAWorkerExists) {
    StartModule();
    ConnectToModule();
    AddRecordings({100});
    AnswerMode(CDownloadModeDlg::kFullSpeed);
    QStringList busy;
    answers_.Add<CDownloadDoneDlg>([&](CDownloadDoneDlg& prompt) {
        const int chooserRuns = chooserRuns_;
        Window().CommandAction(kCmdOpenFolder)->trigger();
        Window().CommandAction(kCmdPlayTest)->trigger();
        EXPECT_EQ(chooserRuns_, chooserRuns);
        busy = messages_;
        prompt.FinishButton()->click();
    });
    Window().CommandAction(kCmdDownload)->trigger();
    ASSERT_TRUE(WaitForWorkerEnd());
    EXPECT_EQ(busy, QStringList({"正在下载，请先停止下载", "正在下载，请先停止下载"}));
}

#ifdef PELLRUN_HAS_RECORD
// 录音下载 again while the worker waits at its prompt goes on with the worker it has: every module
// of the run still reaches the record through the observer the run began with.
TEST_F(DownloadWindowTest, DownloadAgainDuringARunKeepsItsRecord) {
    StartModule();
    ConnectToModule();
    AddRecordings({100});
    AnswerMode(CDownloadModeDlg::kFullSpeed);
    answers_.Add<CDownloadDoneDlg>([&](CDownloadDoneDlg& prompt) {
        QTimer::singleShot(0, &prompt, [&] {
            Window().CommandAction(kCmdDownload)->trigger();
            prompt.ContinueButton()->click();
        });
    });
    AnswerMode(CDownloadModeDlg::kFullSpeed);  // the second 录音下载's mode
    AnswerPrompt(false);
    Window().CommandAction(kCmdDownload)->trigger();
    ASSERT_TRUE(WaitForWorkerEnd());

    EXPECT_TRUE(answers_.AllAnswered());
    auto opened = pellrun::ProductionRecord::Open(
        {QFile::encodeName(QFileInfo(SettingsPath()).dir().filePath("records.db")).toStdString(),
         {}});
    ASSERT_TRUE(opened.record) << opened.error;
    std::vector<pellrun::RecordRow> rows;
    std::string error;
    ASSERT_TRUE(opened.record->List({}, rows, error)) << error;
    ASSERT_EQ(rows.size(), 2u);
    for (const pellrun::RecordRow& row : rows)
        EXPECT_EQ(row.outcome, pellrun::RecordOutcome::Done);
}
#endif

TEST_F(DownloadWindowTest, PortThatCannotBeReopenedEndsTheConnection) {
    StartModule();
    // Connected through a link of the test's own: a freed pty's number can be taken at once by
    // another test's module, so the port is made to vanish by removing the link.
    const TempFolder links;
    const std::filesystem::path link = links.Path() / "port";
    std::filesystem::create_symlink(module_->PortPath(), link);
    Connect(QString::fromStdString(link.string()));
    ASSERT_TRUE(Window().Connected());
    AddRecordings({100});
    Window().Port().CloseComPort();
    std::filesystem::remove(link);
    module_->Stop();
    AnswerMode(CDownloadModeDlg::kFullSpeed);
    Window().CommandAction(kCmdDownload)->trigger();
    ASSERT_TRUE(WaitForWorkerEnd());
    // The reason in the operator's language, and a window that says what the flag says.
    ASSERT_EQ(messages_.size(), 1);
    EXPECT_TRUE(messages_[0].startsWith(QStringLiteral("打开串口失败：")))
        << messages_[0].toStdString();
    EXPECT_FALSE(messages_[0].contains(QStringLiteral("No such"))) << messages_[0].toStdString();
    EXPECT_FALSE(Window().Connected());
    EXPECT_EQ(Window().StatusLabel()->text(), QStringLiteral("未连接"));
    EXPECT_EQ(Window().ToolbarButton(0)->text(), QStringLiteral("设备连接"));
    EXPECT_FALSE(Window().IsToolbarButtonEnabled(kCmdDownload));
    EXPECT_EQ(Window().PassCount(), 0);
    // The next download asks for a connection, as the status says.
    Window().CommandAction(kCmdDownload)->trigger();
    EXPECT_EQ(messages_.last(), QStringLiteral("请先进行设备连接"));
}

// "播放下载": a recording the player plays is waited for until its end; one it cannot play
// brings its message and is still written.
TEST_F(DownloadWindowTest, PlayWhileDownloading) {
    StartModule();
    ConnectToModule();
    WavLayout playable;
    playable.audio = PatternAudio(2205);  // 0.2 s
    AddFile(0, WavBytes(playable));
    WavLayout unplayable;  // 4-bit with a block size the decoder refuses
    unplayable.bitsPerSample = 4;
    unplayable.formatChunkSize = 20;
    unplayable.audio = PatternAudio(1000);
    AddFile(1, WavBytes(unplayable));
    OpenFolder();
    AnswerMode(CDownloadModeDlg::kPlayWhileDownloading);
    AnswerPrompt(false);
    std::vector<CSoundPlayer::PlaybackEnd> notices;
    QObject::connect(&Window().SoundPlayer(), &CSoundPlayer::MciNotify,
                     [&](CSoundPlayer::PlaybackEnd end) { notices.push_back(end); });

    Window().CommandAction(kCmdDownload)->trigger();
    ASSERT_TRUE(WaitForWorkerEnd());

    EXPECT_EQ(Window().DownloadStation().PreviewFlag(), 1);
    EXPECT_EQ(notices, (std::vector{CSoundPlayer::PlaybackEnd::Successful,
                                    CSoundPlayer::PlaybackEnd::Failure}));
    ASSERT_EQ(messages_.size(), 1);
    EXPECT_FALSE(messages_[0].isEmpty());
    EXPECT_EQ(Progress(0), QStringLiteral("100%"));
    EXPECT_EQ(Progress(1), QStringLiteral("100%"));
    EXPECT_EQ(module_->FlashAt(kAudioStart, playable.audio.size()), playable.audio);
    EXPECT_EQ(promptCounts_, (std::vector<int>{1}));
}

// A stop during a preview wait closes the preview; the aborted report changes nothing.
TEST_F(DownloadWindowTest, StopWhileAPreviewPlays) {
    StartModule();
    ConnectToModule();
    WavLayout longer;
    longer.audio = PatternAudio(11025 * 3);  // 3 s
    AddFile(0, WavBytes(longer));
    OpenFolder();
    AnswerMode(CDownloadModeDlg::kPlayWhileDownloading);
    std::vector<CSoundPlayer::PlaybackEnd> notices;
    QObject::connect(&Window().SoundPlayer(), &CSoundPlayer::MciNotify,
                     [&](CSoundPlayer::PlaybackEnd end) { notices.push_back(end); });

    // The pass keeps pace with the line, about as fast as the preview plays: stop half way.
    ASSERT_TRUE(DownloadAndActWhen(
        [&] {
            const QString shown = Progress(0);
            return shown.endsWith(QStringLiteral(" %")) && shown.chopped(2).toInt() >= 50;
        },
        [&] { Window().CommandAction(kCmdDownloadStop)->trigger(); }));
    EXPECT_FALSE(Window().HasWorker());
    EXPECT_FALSE(Window().SoundPlayer().IsOpen());
    EXPECT_EQ(notices, (std::vector{CSoundPlayer::PlaybackEnd::Aborted}));
    EXPECT_TRUE(promptCounts_.empty());  // a stopped module is not done
}

// A PC without an audio output: the first recording says so, once, and the run goes on without
// the preview (not a box per recording while the module waits); the worker never waits for a
// playback that cannot start. The next download asks again.
TEST_F(DownloadWindowTest, PlayWhileDownloadingWithoutAnAudioOutput) {
    StartModule();
    ConnectToModule();
    Window().SoundPlayer().SetOutputProbe([] { return false; });
    AddRecordings({2205, 1000});
    AnswerMode(CDownloadModeDlg::kPlayWhileDownloading);
    AnswerPrompt(false);

    Window().CommandAction(kCmdDownload)->trigger();
    ASSERT_TRUE(WaitForWorkerEnd());

    EXPECT_EQ(messages_, QStringList({"没有可用的音频输出设备"}));
    EXPECT_EQ(Progress(1), QStringLiteral("100%"));
    EXPECT_EQ(promptCounts_, (std::vector<int>{1}));

    messages_.clear();
    AnswerMode(CDownloadModeDlg::kPlayWhileDownloading);
    AnswerPrompt(false);
    Window().CommandAction(kCmdDownload)->trigger();
    ASSERT_TRUE(WaitForWorkerEnd());
    EXPECT_EQ(messages_, QStringList({"没有可用的音频输出设备"}));
}

// A stop while the preview is still loading ends the worker: nothing on the window thread waits
// for the player.
TEST_F(DownloadWindowTest, StopWhileThePreviewLoads) {
    StartModule();
    ConnectToModule();
    AddRecordings({11025 * 3});
    AnswerMode(CDownloadModeDlg::kPlayWhileDownloading);

    ASSERT_TRUE(DownloadAndActWhen([&] { return Window().SoundPlayer().IsPlaying(); },
                                   [&] { Window().CommandAction(kCmdDownloadStop)->trigger(); }));
    EXPECT_FALSE(Window().HasWorker());
    EXPECT_FALSE(Window().SoundPlayer().IsOpen());
    EXPECT_TRUE(promptCounts_.empty());
}

}  // namespace
}  // namespace pellrun::testing
