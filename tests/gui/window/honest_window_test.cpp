// "录音下载" in the window, honestly: refusals before the first frame, the one question about
// files that cannot be written, the verification choice and its label, and a stop that counts
// nothing.
#include <gmock/gmock.h>

#include <QEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <filesystem>

#include "core/download/station.h"
#include "gui/refused_files_dlg.h"
#include "gui/window_download_front.h"
#include "tests/gui/window/window_fixture.h"
#include "tests/support/virtual_module_fixture.h"

namespace pellrun::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint8_t kOld = 0x5A;

class HonestWindow : public WindowTest {
  protected:
    void StartOldModule() {
        zelmo::Options strict;
        strict.strict = true;
        StartModule(strict);
        module_->WriteFlash(0, Bytes(0x10000, kOld));
        ConnectToModule();
    }

    void AddForeignFile(std::size_t index) {
        WavLayout foreign;
        foreign.sampleRate = 44100;
        foreign.audio = PatternAudio(100);
        AddFile(index, WavBytes(foreign));
    }

    void AnswerModeWith(VerifyMode verify, VerifyMode* opened = nullptr) {
        answers_.Add<CDownloadModeDlg>([=](CDownloadModeDlg& dialog) {
            if (opened) *opened = dialog.ChosenVerifyMode();
            dialog.VerifyButton(verify)->click();
            dialog.FullSpeedButton()->click();
        });
    }

    // Frames the module took in since the connection's handshake.
    std::size_t FramesIn() const {
        std::size_t count = 0;
        for (const zelmo::Event& event : module_->Events())
            count += event.direction == "in";
        return count;
    }
};

TEST_F(HonestWindow, FilesThatCannotBeWrittenAreListedOnceThenSkipped) {
    StartOldModule();
    AddRecordings({300});
    AddForeignFile(1);
    AddFile(2, WavBytes([] {
                WavLayout wav;
                wav.audio = PatternAudio(500, 3);
                return wav;
            }()));
    OpenFolder();
    QString listed;
    answers_.Add<CRefusedFilesDlg>([&](CRefusedFilesDlg& dialog) {
        listed = dialog.ListedText();
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("录音下载"));
        dialog.ContinueButton()->click();
    });
    AnswerMode(CDownloadModeDlg::kFullSpeed);
    AnswerPrompt(false);

    Window().CommandAction(kCmdDownload)->trigger();
    ASSERT_TRUE(WaitForWorkerEnd());

    EXPECT_TRUE(answers_.AllAnswered());
    EXPECT_EQ(listed, QStringLiteral("rec001.wav：不支持 44100 Hz 8 位"));
    EXPECT_TRUE(messages_.isEmpty()) << messages_.join(", ").toStdString();
    EXPECT_EQ(Window().PassCount(), 1);
    EXPECT_EQ(module_->FlashAt(0x1020, 16), Bytes(16, 0xFF));
    EXPECT_EQ(Progress(1), QStringLiteral("0%"));
    EXPECT_EQ(Progress(2), QStringLiteral("100%"));
}

TEST_F(HonestWindow, CancellingTheListSendsNothing) {
    StartOldModule();
    AddRecordings({300});
    AddForeignFile(1);
    OpenFolder();
    Settle(*module_);
    const std::size_t before = FramesIn();
    answers_.Add<CRefusedFilesDlg>(
        [](CRefusedFilesDlg& dialog) { dialog.CancelButton()->click(); });

    Window().CommandAction(kCmdDownload)->trigger();

    EXPECT_TRUE(answers_.AllAnswered());
    EXPECT_FALSE(Window().HasWorker());
    Settle(*module_);
    EXPECT_EQ(FramesIn(), before);
    EXPECT_EQ(module_->FlashAt(0x1000, 16), Bytes(16, kOld));
}

TEST_F(HonestWindow, AFolderLargerThanTheModuleIsRefused) {
    StartOldModule();
    for (std::size_t i = 0; i < 2; ++i) {
        WavLayout big;
        big.claimedDataLength = 5 << 20;
        AddFile(i, WavBytes(big));
        std::filesystem::resize_file(folder_.Path() / ("rec00" + std::to_string(i) + ".wav"),
                                     44 + (5 << 20));
    }
    OpenFolder();
    Settle(*module_);
    const std::size_t before = FramesIn();
    const int answered = answers_.Answered();  // the connection's

    Window().CommandAction(kCmdDownload)->trigger();

    EXPECT_EQ(
        messages_,
        QStringList({"录音总长度超出模块容量（需要 10245 KB，容量 8192 KB），未写入任何数据"}));
    EXPECT_FALSE(Window().HasWorker());
    EXPECT_EQ(answers_.Answered(), answered);  // not even the mode prompt
    Settle(*module_);
    EXPECT_EQ(FramesIn(), before);
}

// Notes the handshake label's text before each call the worker carries to the window: a text set
// by one call is seen before the next one, however quickly they follow each other. (A timer would
// miss a short read-back: the texts that set and clear the label may be run back to back.)
class LabelWatch : public QObject {
  public:
    LabelWatch(QObject& front, const QLabel& label) : label_(label) {
        front.installEventFilter(this);
    }
    QStringList texts;

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::MetaCall) Note();
        return false;
    }

  private:
    void Note() {
        if (texts.isEmpty() || texts.back() != label_.text()) texts << label_.text();
    }
    const QLabel& label_;
};

TEST_F(HonestWindow, TheVerificationChoiceIsRememberedAndShownWhileItRuns) {
    StartOldModule();
    AddRecordings({3000});
    VerifyMode opened = VerifyMode::Off;
    AnswerModeWith(VerifyMode::Quick, &opened);
    AnswerPrompt(false);
    LabelWatch watch(Window().DownloadFrontOfWindow(), *Window().HandshakeLabel());
    const QStringList& labels = watch.texts;

    Window().CommandAction(kCmdDownload)->trigger();
    ASSERT_TRUE(WaitForWorkerEnd());

    EXPECT_EQ(opened, VerifyMode::Full);  // the default before any choice reads everything
    EXPECT_THAT(labels, ::testing::Contains(QStringLiteral("正在校验...")));
    // The read-back counts in the label as the rows do.
    EXPECT_THAT(labels, ::testing::Contains(QStringLiteral("正在校验... 100%")))
        << labels.join(" | ").toStdString();
    EXPECT_EQ(Window().HandshakeLabel()->text(), QString());
    EXPECT_EQ(Window().PassCount(), 1);
    EXPECT_TRUE(ReadSettings().contains("Verification=\"quick\"\n"))
        << ReadSettings().toStdString();

    AnswerModeWith(VerifyMode::Quick, &opened);
    AnswerPrompt(false);
    Window().CommandAction(kCmdDownload)->trigger();
    ASSERT_TRUE(WaitForWorkerEnd());
    EXPECT_EQ(opened, VerifyMode::Quick);  // the operator's remembered choice is kept
}

// Under "恭喜你，下载完成!" the prompt says how the module was checked, and how often repaired.
// One module takes the downloads in turn; the first has one audio byte garbled on the line.
TEST_F(HonestWindow, TheEndLineSaysHowEachModuleWasChecked) {
    zelmo::Options options;
    options.strict = true;
    // The connection's handshake (12 bytes), the download's, the two reads of sector 0 (104
    // each): then the 5000th byte of the pass lands in the middle of the third recording's audio.
    options.faults = {{zelmo::FaultKind::CorruptByte, 12 + 5000 + 2 * 104}};
    StartModule(options);
    ConnectToModule();
    AddRecordings({1000, 300, 9000});
    struct Case {
        VerifyMode choice;
        QString line;
        QString headline;  // only a module read back is congratulated
    };
    const QString congratulated = QStringLiteral("恭喜你，下载完成!");
    const Case cases[] = {
        {VerifyMode::Full, QStringLiteral("完整校验，修复 1 次"), congratulated},
        {VerifyMode::Quick, QStringLiteral("快速校验"), congratulated},
        {VerifyMode::Off, QStringLiteral("未校验"), QStringLiteral("下载完成（未读回核对）")},
        {VerifyMode::Full, QStringLiteral("完整校验"), congratulated},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        QString shown;
        QString headline;
        AnswerModeWith(c.choice);
        answers_.Add<CDownloadDoneDlg>([&](CDownloadDoneDlg& dialog) {
            shown = dialog.CheckedText();
            headline = dialog.Headline();
            dialog.FinishButton()->click();
        });
        Window().CommandAction(kCmdDownload)->trigger();
        ASSERT_TRUE(WaitForWorkerEnd());
        EXPECT_EQ(shown, c.line);
        EXPECT_EQ(headline, c.headline);
    }
    EXPECT_EQ(Window().PassCount(), 4);
    EXPECT_TRUE(module_->Violations().empty());
}

// With 无握手 a module that never answers cannot be read back: its prompt says so, and no box
// comes before it.
TEST_F(HonestWindow, AModuleThatNeverAnsweredIsNotCongratulated) {
    zelmo::Options silent;
    silent.faults = {{zelmo::FaultKind::Silent}};
    StartModule(silent);
    Connect(QString::fromStdString(module_->PortPath()), false, true);
    ASSERT_TRUE(Window().Connected());
    AddRecordings({300});
    AnswerMode(CDownloadModeDlg::kFullSpeed);
    QString headline;
    answers_.Add<CDownloadDoneDlg>([&](CDownloadDoneDlg& dialog) {
        headline = dialog.Headline();
        dialog.FinishButton()->click();
    });
    messages_.clear();
    Window().CommandAction(kCmdDownload)->trigger();
    ASSERT_TRUE(WaitForWorkerEnd());
    EXPECT_EQ(headline, QStringLiteral("已发送，未能校验"));
    EXPECT_TRUE(messages_.isEmpty()) << messages_.join("|").toStdString();
}

TEST_F(HonestWindow, AStoppedModuleIsNeitherCountedNorPrompted) {
    StartOldModule();
    AddRecordings({60000, 60000});
    AnswerMode(CDownloadModeDlg::kFullSpeed);

    ASSERT_TRUE(DownloadAndActWhen([&] { return Writing(0); },
                                   [&] { Window().CommandAction(kCmdDownloadStop)->trigger(); }));
    ASSERT_TRUE(WaitForWorkerEnd());

    EXPECT_EQ(messages_, QStringList({"下载已停止，本模块未完成"}));
    EXPECT_TRUE(promptCounts_.empty());
    EXPECT_EQ(Window().PassCount(), 0);
    EXPECT_EQ(Window().CompletionCounter(), 0);
}

}  // namespace
}  // namespace pellrun::testing
