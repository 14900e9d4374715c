// The conversion dialog, driven as the operator drives it.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "core/download/recording_reader.h"
#include "gui/convert_dlg.h"
#include "tests/core/audio/audio_fixture.h"
#include "tests/gui/app/app_fixture.h"
#include "tests/support/wav_fixture.h"

namespace {

namespace fs = std::filesystem;
const fs::path kSamples = fs::path(PELLRUN_SOURCE_DIR) / "samples";

class ConvertWindowTest : public AppFixture {
  protected:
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
    // The module plays whole blocks: 44 blocks of 505 samples.
    EXPECT_EQ(lines[0].toStdString(), "hello.wav → hello.wav：11025 Hz 4 位 IMA ADPCM，2.02 秒");
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("notes.txt：不能读取（")))
        << lines[1].toStdString();

    pellrun::Recording converted =
        pellrun::OpenRecording((output_.Path() / "hello.wav").string(), [](const std::string&) {});
    EXPECT_EQ(converted.formatCode, pellrun::kFormat11k4Bit);
    EXPECT_EQ(pellrun::testing::FileBytes(stereo), before);
    EXPECT_TRUE(dialog.CloseButton()->isEnabled());
    QTest::mouseClick(dialog.CloseButton(), Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible());
}

}  // namespace
