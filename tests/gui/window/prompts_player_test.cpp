// The two download prompts, every way of closing them, and the preview player on its own.
#include <gmock/gmock.h>

#include <QKeyEvent>
#include <QLabel>
#include <QSignalSpy>

#include "gui/message_box.h"
#include "gui/sound_player.h"
#include "tests/gui/window/window_fixture.h"

namespace pellrun::testing {
namespace {

using PromptTest = WindowTest;

// Queues the close before exec(), because exec() does not return until the dialog is closed. The
// zero timer fires only once exec() dispatches events, so the action meets a dialog that is
// already open and running modally. The lambda may hold references, since dialog and close both
// outlive the exec() call.
template <typename Dialog>
void RunAndClose(Dialog& dialog, const std::function<void(Dialog&)>& close) {
    QTimer::singleShot(0, &dialog, [&] { close(dialog); });
    dialog.exec();
}

// Each way runs on a fresh dialog, so a mode left by one way cannot pass for the result of the
// next. Only the two visible buttons and Enter choose a mode; the other ways must leave kNoMode.
TEST_F(PromptTest, ModePromptEveryWayOfClosing) {
    struct Way {
        const char* name;
        std::function<void(CDownloadModeDlg&)> close;
        CDownloadModeDlg::Mode mode;
    };
    // Builds a close action that clicks a button found by its object name, which must exist in the
    // dialog. click() works on a button that is not shown, so this reaches buttons an operator
    // cannot. The closure keeps only the pointer, so pass a string literal.
    const auto hidden = [](const char* name) {
        return [name](CDownloadModeDlg& d) {
            d.template findChild<QPushButton*>(QString::fromLatin1(name))->click();
        };
    };
    // Return and Escape go to the dialog itself, not to a button. QDialog turns Return into a
    // click on its default button, so the Enter row also pins full speed as the default. Escape
    // and the close box both end as a rejection.
    const Way ways[] = {
        {"全速下载", [](CDownloadModeDlg& d) { d.FullSpeedButton()->click(); },
         CDownloadModeDlg::kFullSpeed},
        {"播放下载", [](CDownloadModeDlg& d) { d.PlayButton()->click(); },
         CDownloadModeDlg::kPlayWhileDownloading},
        {"Enter at opening", [](CDownloadModeDlg& d) { QTest::keyClick(&d, Qt::Key_Return); },
         CDownloadModeDlg::kFullSpeed},
        {"Esc", [](CDownloadModeDlg& d) { QTest::keyClick(&d, Qt::Key_Escape); },
         CDownloadModeDlg::kNoMode},
        {"close box", [](CDownloadModeDlg& d) { d.close(); }, CDownloadModeDlg::kNoMode},
        {"hidden button 2", hidden("button2"), CDownloadModeDlg::kNoMode},
        {"hidden button 3", hidden("button3"), CDownloadModeDlg::kNoMode},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        CDownloadModeDlg dialog;
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("录音下载"));
        EXPECT_EQ(dialog.FullSpeedButton()->text(), QStringLiteral("全速下载"));
        EXPECT_EQ(dialog.PlayButton()->text(), QStringLiteral("播放下载"));
        RunAndClose(dialog, way.close);
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(dialog.DownloadMode(), way.mode);
    }
}

// Return held down: the system repeats its press for as long as it stays down. Its first press
// answers the box that is up; none of the repeats answers the completion prompt that comes next,
// which waits for a new keystroke; the question before writing a module again takes Return as
// Cancel.
TEST_F(PromptTest, AHeldReturnAnswersOneBoxOnly) {
    const OperatorHooks recorded = SetOperatorHooks({});  // the real boxes
    const auto press = [](bool repeat) {
        QWidget* box = QApplication::activeModalWidget();
        if (box == nullptr) return false;
        QKeyEvent key(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"),
                      repeat);
        QApplication::sendEvent(box->focusWidget() != nullptr ? box->focusWidget() : box, &key);
        return true;
    };
    int presses = 0;
    QTimer held;
    QObject::connect(&held, &QTimer::timeout, [&] {
        if (press(presses > 0)) ++presses;
    });
    held.start(2);
    ShowMessage(&Window(), QStringLiteral("第一个提示"), MessageKind::Information);
    const int pressesForTheBox = presses;
    EXPECT_EQ(pressesForTheBox, 1);

    pellrun::ModuleEnd done;
    done.outcome = pellrun::ModuleOutcome::Done;
    done.verified = pellrun::VerifyMode::Full;
    CDownloadDoneDlg prompt(ui::CompletionPromptModel(done, 1), &Window());
    bool released = false;
    QTimer newKeystroke;
    QObject::connect(&newKeystroke, &QTimer::timeout, [&] {
        if (presses < pressesForTheBox + 30) return;
        held.stop();
        newKeystroke.stop();
        released = true;
        press(false);
    });
    newKeystroke.start(2);
    prompt.exec();
    EXPECT_TRUE(released) << "the prompt was answered by a repeat";
    EXPECT_EQ(prompt.ContinueResult(), 1);

    QTimer::singleShot(0, [&] { press(false); });
    EXPECT_FALSE(AskOkCancel(&Window(), OperatorText(ui::Text::RewriteHeldModule),
                             ApplicationTitle(), DefaultAnswer::Cancel));
    SetOperatorHooks(recorded);
}

TEST_F(PromptTest, CompletionPromptEveryWayOfClosing) {
    struct Way {
        const char* name;
        std::function<void(CDownloadDoneDlg&)> close;
        int result;
    };
    const Way ways[] = {
        {"继续下载", [](CDownloadDoneDlg& d) { d.ContinueButton()->click(); }, 1},
        {"结束下载", [](CDownloadDoneDlg& d) { d.FinishButton()->click(); }, 0},
        {"Esc", [](CDownloadDoneDlg& d) { QTest::keyClick(&d, Qt::Key_Escape); }, 0},
        {"close box", [](CDownloadDoneDlg& d) { d.close(); }, 0},
    };
    ModuleEnd verified;
    verified.outcome = ModuleOutcome::Done;
    verified.verified = VerifyMode::Full;
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        CDownloadDoneDlg dialog(ui::CompletionPromptModel(verified, 7));
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("下载完成"));
        QStringList shown;
        for (const QLabel* label : dialog.findChildren<QLabel*>()) {
            if (!label->isHidden()) shown << label->text();
        }
        EXPECT_EQ(shown, QStringList({"恭喜你，下载完成!", "完整校验",
                                      "如果需要\"继续下载\"，请先更换模块，再点击“继续下载”。"}));
        RunAndClose(dialog, way.close);
        EXPECT_EQ(dialog.ContinueResult(), way.result);
        EXPECT_EQ(dialog.Count(), 7);
    }
}

// Members are destroyed in reverse order, so player_ goes before owner_, the window handed to
// Play. Keep that order when adding members.
class PlayerTest : public WindowTest {
  protected:
    std::string WriteWav(const char* name, const WavLayout& wav) {
        return folder_.Write(name, WavBytes(wav));
    }
    void SetUp() override {
        WindowTest::SetUp();
        // The test machine has no sound card; its player plays to nowhere all the same.
        player_.SetOutputProbe([] { return true; });
    }
    QWidget owner_;
    CSoundPlayer player_;
};

// 2205 bytes at 11025 Hz, 8-bit mono, last 0.2 s, so the ten-second wait is only a ceiling.
TEST_F(PlayerTest, AWavThatPlaysReportsItsEnd) {
    WavLayout wav;
    wav.audio = PatternAudio(2205);
    const std::string path = WriteWav("short.wav", wav);
    QSignalSpy reports(&player_, &CSoundPlayer::MciNotify);

    EXPECT_EQ(player_.Play(&owner_, QString::fromStdString(path)), 0);
    EXPECT_TRUE(player_.IsOpen());
    ASSERT_TRUE(reports.wait(10000));
    // takeFirst() also removes the report, so the empty check at the end proves that Close after a
    // natural end adds no second one.
    EXPECT_EQ(reports.takeFirst().at(0).value<CSoundPlayer::PlaybackEnd>(),
              CSoundPlayer::PlaybackEnd::Successful);
    EXPECT_TRUE(messages_.isEmpty());
    EXPECT_EQ(player_.Close(), 0);
    EXPECT_FALSE(player_.IsOpen());
    EXPECT_TRUE(reports.isEmpty());
}

TEST_F(PlayerTest, CloseWhilePlayingReportsAnAbort) {
    WavLayout wav;
    // Three seconds of sound, long enough for the second half to catch the player still playing.
    wav.audio = PatternAudio(11025 * 3);
    const std::string path = WriteWav("long.wav", wav);
    QSignalSpy reports(&player_, &CSoundPlayer::MciNotify);
    // Closed while it still loads: aborted at once, and nothing of the load comes afterwards.
    ASSERT_EQ(player_.Play(&owner_, QString::fromStdString(path)), 0);
    EXPECT_EQ(player_.Close(), 0);
    // No events are dispatched between Close and this check, so the abort must be reported from
    // within Close itself.
    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(reports.at(0).at(0).value<CSoundPlayer::PlaybackEnd>(),
              CSoundPlayer::PlaybackEnd::Aborted);
    EXPECT_FALSE(reports.wait(500));

    // Closed while it plays.
    reports.clear();
    // The same player is used again, so this also shows that an aborted load does not keep it from
    // opening a file. The spy was cleared first, so the count of one below covers this playback
    // alone.
    ASSERT_EQ(player_.Play(&owner_, QString::fromStdString(path)), 0);
    // qWaitFor dispatches events while it waits, which the background load needs to get anywhere.
    ASSERT_TRUE(QTest::qWaitFor([&] { return player_.IsOpen() && player_.IsPlaying(); }));
    EXPECT_EQ(player_.Close(), 0);
    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(reports.at(0).at(0).value<CSoundPlayer::PlaybackEnd>(),
              CSoundPlayer::PlaybackEnd::Aborted);
}

TEST_F(PlayerTest, NoAudioOutputSaysSoAtOnce) {
    WavLayout wav;
    wav.audio = PatternAudio(2205);
    const std::string path = WriteWav("short.wav", wav);
    // Replaces the probe installed by SetUp. Play must then fail in the call itself, with its own
    // code and one message, and send no report: the caller learns of it from the return value.
    player_.SetOutputProbe([] { return false; });
    QSignalSpy reports(&player_, &CSoundPlayer::MciNotify);
    EXPECT_EQ(player_.Play(&owner_, QString::fromStdString(path)), kNoAudioOutputCode);
    EXPECT_FALSE(player_.IsOpen());
    EXPECT_FALSE(player_.IsPlaying());
    EXPECT_EQ(messages_, QStringList({"没有可用的音频输出设备"}));
    EXPECT_TRUE(reports.isEmpty());
}

TEST_F(PlayerTest, CloseWithNothingOpenShowsNothing) {
    EXPECT_EQ(player_.Close(), 0);
    // Code 0 means no error, so showing it must bring up no message box.
    player_.ShowMciError(0);
    EXPECT_TRUE(messages_.isEmpty());
}

// Three kinds of failure: a WAV with 4-bit samples and a 20-byte format chunk, 100 letters with no
// WAV header, and a path where nothing was written. Play may refuse a file at once or fail later;
// either way exactly one message must appear.
TEST_F(PlayerTest, FilesThePlayerCannotPlayShowItsText) {
    WavLayout adpcm;
    adpcm.bitsPerSample = 4;
    adpcm.formatChunkSize = 20;
    adpcm.audio = PatternAudio(1000);
    const std::string cases[] = {
        WriteWav("bad-block.wav", adpcm),
        folder_.Write("text.wav", std::vector<std::uint8_t>(100, 'a')),
        (folder_.Path() / "missing.wav").string(),
    };
    for (const std::string& path : cases) {
        SCOPED_TRACE(path);
        // Messages gather over the whole test, so without this the count of one would fail from
        // the second file on.
        messages_.clear();
        QSignalSpy reports(&player_, &CSoundPlayer::MciNotify);
        // The file loads in the background: its failure comes as a report after its message.
        if (player_.Play(&owner_, QString::fromStdString(path)) == 0) {
            ASSERT_TRUE(reports.wait(10000));
            EXPECT_EQ(reports.at(0).at(0).value<CSoundPlayer::PlaybackEnd>(),
                      CSoundPlayer::PlaybackEnd::Failure);
        }
        EXPECT_FALSE(player_.IsOpen());
        ASSERT_EQ(messages_.size(), 1);
        EXPECT_FALSE(messages_[0].isEmpty());
        // The message is the player's last error text, or "Unknown Error" when that is empty, so
        // the check does not depend on the wording of the media backend.
        EXPECT_EQ(messages_[0], player_.LastErrorText().isEmpty() ? QStringLiteral("Unknown Error")
                                                                  : player_.LastErrorText());
        EXPECT_EQ(captions_.back(), ApplicationTitle());
    }
}

// Without a window to report to, a playback ends silently.
TEST_F(PlayerTest, NoWindowNoReport) {
    WavLayout wav;
    wav.audio = PatternAudio(1100);
    const std::string path = WriteWav("short.wav", wav);
    QSignalSpy reports(&player_, &CSoundPlayer::MciNotify);
    EXPECT_EQ(player_.Play(nullptr, QString::fromStdString(path)), 0);
    // 1100 bytes play for about 0.1 s, so the wait runs well past the end of the sound and a late
    // report would still be caught.
    EXPECT_FALSE(reports.wait(1500));
}

}  // namespace
}  // namespace pellrun::testing
