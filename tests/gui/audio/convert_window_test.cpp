// The conversion dialog and "转换格式…", driven as the operator drives them.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QFileDialog>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "core/download/recording_reader.h"
#include "gui/convert_dlg.h"
#include "tests/core/audio/audio_fixture.h"
#include "tests/gui/app/app_fixture.h"
#include "tests/gui/window/window_fixture.h"
#include "tests/support/wav_fixture.h"

namespace {

namespace fs = std::filesystem;
const fs::path kSamples = fs::path(PELLRUN_SOURCE_DIR) / "samples";

class ConvertWindowTest : public AppFixture {
  protected:
    // Starts the conversion dialog when it comes up and closes it when it has finished.
    static void ConvertAndClose(CConvertDlg& dialog) {
        // Connected before the start so that the signal cannot be missed. Closing has to wait for
        // it: the close button is disabled while a conversion runs, and click() on a disabled
        // button does nothing.
        QObject::connect(&dialog, &CConvertDlg::conversionFinished, &dialog,
                         [&dialog] { dialog.CloseButton()->click(); });
        dialog.StartButton()->click();
    }

    // The folder question is answered from chosenFolder_, so it has to be set before the trigger.
    // The value stays there afterwards; a test that goes on to convert sets it again for the
    // target folder.
    void OpenFolder(CMainDlg& window, const fs::path& folder) {
        chosenFolder_ = QString::fromStdString(folder.string());
        window.CommandAction(kCmdOpenFolder)->trigger();
    }

    // SoX synthesises a 300 Hz tone from no input and takes the file type from the extension of
    // the name. Stereo at 44100 Hz makes it a recording that needs converting. The check is an
    // EXPECT because the ASSERT macros cannot be used in a function that returns a value.
    fs::path MakeSource(const std::string& name, const std::string& seconds) {
        const fs::path path = sources_.Path() / name;
        EXPECT_TRUE(pellrun::testing::Sox({"-n", "-r", "44100", "-c", "2", "-b", "16",
                                           path.string(), "synth", seconds, "sine", "300"}));
        return path;
    }

    static bool WaitUntilFinished(const CConvertDlg& dialog) {
        return QTest::qWaitFor([&] { return dialog.Finished(); }, 30000);
    }

    pellrun::testing::TempFolder sources_, output_;
};

TEST_F(ConvertWindowTest, ConvertsIntoTheChosenFolderWithProgressAndALinePerFile) {
    const fs::path stereo = MakeSource("hello.wav", "2");
    const auto before = pellrun::testing::FileBytes(stereo);
    std::ofstream(sources_.Path() / "notes.txt") << "not audio\n";
    CConvertDlg dialog({stereo, sources_.Path() / "notes.txt"}, output_.Path());
    dialog.FormatBox()->setCurrentIndex(dialog.FormatBox()->findData(pellrun::kFormat11k4Bit));
    QSignalSpy finished(&dialog, &CConvertDlg::conversionFinished);

    dialog.show();
    QTest::mouseClick(dialog.StartButton(), Qt::LeftButton);
    EXPECT_TRUE(dialog.Running());
    EXPECT_FALSE(dialog.CloseButton()->isEnabled());
    dialog.reject();  // the close box while it runs: ignored
    EXPECT_TRUE(dialog.isVisible());

    ASSERT_TRUE(WaitUntilFinished(dialog));
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(dialog.Progress()->value(), dialog.Progress()->maximum());
    EXPECT_EQ(dialog.ReadyCount(), 1);
    const QStringList lines = dialog.Results()->toPlainText().split('\n');
    ASSERT_EQ(lines.size(), 2);
    // The seconds of the samples, not of the 44 whole blocks of 505 samples that carry them.
    EXPECT_EQ(lines[0].toStdString(), "hello.wav → hello.wav：11025 Hz 4 位 IMA ADPCM，2.00 秒");
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("notes.txt：不能转换（无法解码（")))
        << lines[1].toStdString();

    pellrun::Recording converted =
        pellrun::OpenRecording((output_.Path() / "hello.wav").string(), [](const std::string&) {});
    EXPECT_EQ(converted.formatCode, pellrun::kFormat11k4Bit);
    EXPECT_EQ(pellrun::testing::FileBytes(stereo), before);
    EXPECT_TRUE(dialog.CloseButton()->isEnabled());
    QTest::mouseClick(dialog.CloseButton(), Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible());
}

// "添加文件…" takes files from any folder; the chooser opens in the recording folder, then where
// the files came from. With nothing listed there is nothing to start.
TEST_F(ConvertWindowTest, FilesFromAnotherFolderAreAddedAndConverted) {
    pellrun::testing::TempFolder elsewhere;
    const fs::path recordings = sources_.Path();
    const fs::path added = elsewhere.Path() / "外来.wav";
    ASSERT_TRUE(pellrun::testing::Sox({"-n", "-r", "44100", "-c", "2", "-b", "16", added.string(),
                                       "synth", "0.5", "sine", "300"}));
    QStringList starts;
    OperatorHooks hooks = SetOperatorHooks({});
    hooks.chooseAudioFiles = [&](const QString& start) {
        starts << start;
        return QStringList{QString::fromStdString(added.string())};
    };
    SetOperatorHooks(hooks);

    CConvertDlg dialog({}, output_.Path(), recordings);
    dialog.show();
    EXPECT_FALSE(dialog.StartButton()->isEnabled());
    QTest::mouseClick(dialog.AddButton(), Qt::LeftButton);
    QTest::mouseClick(dialog.AddButton(), Qt::LeftButton);  // the same file again: listed once
    EXPECT_EQ(starts, (QStringList{QString::fromStdString(recordings.string()),
                                   QString::fromStdString(elsewhere.Path().string())}));
    EXPECT_EQ(dialog.Results()->toPlainText().toStdString(), added.string());
    ASSERT_TRUE(dialog.StartButton()->isEnabled());

    QTest::mouseClick(dialog.StartButton(), Qt::LeftButton);
    EXPECT_FALSE(dialog.AddButton()->isEnabled());
    ASSERT_TRUE(WaitUntilFinished(dialog));
    EXPECT_EQ(dialog.ReadyCount(), 1);
    EXPECT_TRUE(fs::exists(output_.Path() / "外来.wav"));
    EXPECT_FALSE(dialog.Results()->toPlainText().contains(QString::fromStdString(added.string())));
}

// voice.flac, voice.ogg and voice.wav all arrive in the new folder, in their order; the notice
// names the files as they now are, with their true old and new numbers (a file already in the
// chosen folder comes first).
TEST_F(ConvertWindowTest, EverySourceOfOneNameArrivesAndTheNoticeNamesRealFiles) {
    // Three different lengths let a converted file be traced to its source by its duration,
    // whatever it is called.
    MakeSource("voice.flac", "0.3");
    MakeSource("voice.ogg", "0.5");
    MakeSource("voice.wav", "0.7");
    // This name sorts before the voice files, so it takes number 1 and pushes the three converted
    // ones down by one.
    fs::copy_file(kSamples / "01-welcome-11k-8bit.wav", output_.Path() / "a-first.wav");
    CMainDlg window;
    OpenFolder(window, sources_.Path());

    pellrun::testing::ModalAnswers answers;
    answers.Add<CConvertDlg>(&ConvertAndClose);
    chosenFolder_ = QString::fromStdString(output_.Path().string());
    window.CommandAction(kCmdConvert)->trigger();
    EXPECT_TRUE(answers.AllAnswered());

    const struct {
        const char* name;
        double seconds;
    } expected[] = {
        {"a-first.wav", 0}, {"voice.flac.wav", 0.3}, {"voice.ogg.wav", 0.5}, {"voice.wav", 0.7}};
    const std::vector<pellrun::ListedFile> listed = window.ListedFiles();
    ASSERT_EQ(listed.size(), std::size(expected));
    // Row 0 is the file that was already there, with 0 as a filler length, so the loop begins
    // after it.
    for (std::size_t i = 1; i < listed.size(); ++i) {
        EXPECT_EQ(listed[i].name, expected[i].name);
        // The sample count over 22050 Hz gives seconds: 0.3 s is 6615 samples, and 1e-3 s allows
        // about 22 either way.
        EXPECT_NEAR(double(pellrun::testing::Samples(listed[i].path).size()) / 22050,
                    expected[i].seconds, 1e-3);
    }
    EXPECT_EQ(messages_, QStringList{QStringLiteral("注意：新文件夹中以下录音的编号与原来不同：\n"
                                                    "voice.flac.wav（原 voice.flac）：1 → 2\n"
                                                    "voice.ogg.wav（原 voice.ogg）：2 → 3\n"
                                                    "voice.wav：3 → 4")});
}

// "转换格式…" asks with its own caption and opens where the last conversion went, not in the
// recording folder.
TEST_F(ConvertWindowTest, TheFolderChooserHasItsOwnCaptionAndRemembersItsFolder) {
    MakeSource("studio.wav", "0.2");
    CMainDlg window;
    OpenFolder(window, sources_.Path());
    // SetOperatorHooks hands back the hooks it replaces, so passing an empty set gets hold of the
    // fixture's own. The copy without chooseFolder lets the real QFileDialog appear while the
    // other hooks stay in place.
    const OperatorHooks fixtureHooks = SetOperatorHooks({});
    OperatorHooks realChooser = fixtureHooks;
    realChooser.chooseFolder = nullptr;

    pellrun::testing::ModalAnswers answers;
    QStringList captions, starts;
    // Canonical paths are noted so that a temporary folder reached through a symbolic link still
    // compares equal below.
    auto lookAndCancel = [&](QFileDialog& chooser) {
        captions << chooser.windowTitle();
        starts << chooser.directory().canonicalPath();
        chooser.reject();
    };
    SetOperatorHooks(realChooser);
    answers.Add<QFileDialog>(lookAndCancel);
    window.CommandAction(kCmdConvert)->trigger();

    SetOperatorHooks(fixtureHooks);
    answers.Add<CConvertDlg>(&ConvertAndClose);
    chosenFolder_ = QString::fromStdString(output_.Path().string());
    window.CommandAction(kCmdConvert)->trigger();
    // The conversion left the window in the converted folder. Going back to the sources gives the
    // next command something to convert, and lets the last check tell the remembered folder from
    // the recording folder.
    OpenFolder(window, sources_.Path());

    SetOperatorHooks(realChooser);
    answers.Add<QFileDialog>(lookAndCancel);
    window.CommandAction(kCmdConvert)->trigger();
    SetOperatorHooks(fixtureHooks);

    EXPECT_TRUE(answers.AllAnswered());
    const QString converted =
        QFileInfo(QString::fromStdString(output_.Path().string())).canonicalFilePath();
    EXPECT_EQ(captions, QStringList(2, QStringLiteral("选择转换后的文件夹")));
    ASSERT_EQ(starts.size(), 2);
    EXPECT_NE(starts[0],
              QFileInfo(QString::fromStdString(sources_.Path().string())).canonicalFilePath());
    EXPECT_NE(starts[0], converted);
    EXPECT_EQ(starts[1], converted);
}

}  // namespace
