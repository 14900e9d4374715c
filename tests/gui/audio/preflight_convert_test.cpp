// The question before a download offers "转换格式…" for files refused for their format, and that
// button opens the conversion instead of the download.
#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "core/download/layout_plan.h"
#include "core/download/station.h"
#include "gui/convert_dlg.h"
#include "gui/download_preflight.h"
#include "gui/main_dlg.h"
#include "gui/refused_files_dlg.h"
#include "tests/core/audio/audio_fixture.h"
#include "tests/gui/window/window_fixture.h"

namespace {

// The window as a connection at `baud` leaves it.
inline void ConnectWindowAt(pellrun::gui::CMainDlg& window, int baud) {
    pellrun::Connection connection;
    connection.result = 1;
    connection.baud = baud;
    window.Model().EndConnecting(connection, "", false, false);
}

namespace fs = std::filesystem;
using pellrun::testing::ModalAnswers;
using pellrun::testing::TempFolder;

const fs::path kSamples = fs::path(PELLRUN_SOURCE_DIR) / "samples";

class PreflightConvertTest : public AppFixture {
  protected:
    void AddAccepted(const std::string& name) {
        fs::copy_file(kSamples / "01-welcome-11k-8bit.wav", folder_.Path() / name);
    }
    // A 44100 Hz stereo file can be read but not downloaded as it is, which makes it a row refused
    // for its format.
    void AddStereo(const std::string& name) {
        ASSERT_TRUE(pellrun::testing::Sox({"-n", "-r", "44100", "-c", "2", "-b", "16",
                                           (folder_.Path() / name).string(), "synth", "0.3", "sine",
                                           "300"}));
    }
    std::vector<pellrun::ListedFile> Listing() const { return pellrun::ScanFolder(folder_.Path()); }

    TempFolder folder_, output_;
    ModalAnswers answers_;
};

// What each button of the question answers, and when the third is offered at all.
TEST_F(PreflightConvertTest, TheQuestionOffersConversionOnlyForFilesRefusedForTheirFormat) {
    AddAccepted("a.wav");
    AddStereo("b-studio.wav");
    std::vector<pellrun::ListedFile> listed = Listing();
    const pellrun::DownloadPreflight withRefused = pellrun::PreflightDownload(listed, false);
    // The second row, b-studio.wav, is swapped for a path that does not exist. Both plans still
    // report HasRefusedRows, so the offer to convert has to come from why the rows are refused and
    // not from that value.
    listed[1] = {folder_.Path() / "gone.wav", "gone.wav", -1};  // can only not be read
    const pellrun::DownloadPreflight onlyUnreadable = pellrun::PreflightDownload(listed, false);
    ASSERT_EQ(withRefused.refusal, pellrun::PlanRefusal::HasRefusedRows);
    ASSERT_EQ(onlyUnreadable.refusal, pellrun::PlanRefusal::HasRefusedRows);

    // The preflights are held by reference and outlive the table. Each press is a member function
    // that std::function calls on the dialog it is given, so a case can name its button before any
    // dialog exists.
    const struct {
        const char* name;
        const pellrun::DownloadPreflight& preflight;
        bool offered;
        std::function<QPushButton*(CRefusedFilesDlg&)> press;
        PreflightAnswer answer;
    } cases[] = {
        {"继续下载", withRefused, true, &CRefusedFilesDlg::ContinueButton,
         PreflightAnswer::Download},
        {"取消", withRefused, true, &CRefusedFilesDlg::CancelButton, PreflightAnswer::Stop},
        {"转换格式…", withRefused, true, &CRefusedFilesDlg::ConvertButton,
         PreflightAnswer::Convert},
        {"unreadable only: 继续下载", onlyUnreadable, false, &CRefusedFilesDlg::ContinueButton,
         PreflightAnswer::Download},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bool offered = false;
        QStringList texts;
        // Runs inside ConfirmDownloadPlan while the dialog is open, so what the checks need is
        // copied into locals first; the click at the end closes the dialog and lets the call
        // return.
        answers_.Add<CRefusedFilesDlg>([&](CRefusedFilesDlg& dialog) {
            // A null ConvertButton() stands for a question without the third button, so its text
            // may be read only when offered is true.
            offered = dialog.ConvertButton() != nullptr;
            texts = {dialog.ContinueButton()->text(), dialog.CancelButton()->text()};
            if (offered) texts << dialog.ConvertButton()->text();
            c.press(dialog)->click();
        });
        EXPECT_EQ(ConfirmDownloadPlan(nullptr, c.preflight), c.answer);
        // Checked in each round, since answers_ is shared by the cases and a leftover answer would
        // still be waiting in the next one.
        EXPECT_TRUE(answers_.AllAnswered());
        EXPECT_EQ(offered, c.offered);
        QStringList expected = {QStringLiteral("继续下载"), QStringLiteral("取消")};
        if (c.offered) expected << QStringLiteral("转换格式…");
        EXPECT_EQ(texts, expected);
    }
}

// From "录音下载": the third button converts the files refused for their format (the accepted
// ones are copied beside them so every number stays), lists the new folder, and starts nothing.
TEST_F(PreflightConvertTest, ConvertingFromTheQuestionConvertsTheRefusedRowsAndDownloadsNothing) {
    AddAccepted("a-welcome.wav");
    AddStereo("b-studio.wav");
    AddStereo("c-later.wav");
    CMainDlg window;
    chosenFolder_ = QString::fromStdString(folder_.Path().string());
    window.CommandAction(kCmdOpenFolder)->trigger();
    ConnectWindowAt(window, 115200);  // the question comes before anything is sent

    answers_.Add<CRefusedFilesDlg>([](CRefusedFilesDlg& dialog) {
        ASSERT_NE(dialog.ConvertButton(), nullptr);
        dialog.ConvertButton()->click();
    });
    std::vector<fs::path> sources;
    QStringList results;
    answers_.Add<CConvertDlg>([&](CConvertDlg& dialog) {
        sources = dialog.Sources();
        QObject::connect(&dialog, &CConvertDlg::conversionFinished, &dialog, [&] {
            results = dialog.Results()->toPlainText().split('\n');
            dialog.CloseButton()->click();
        });
        dialog.StartButton()->click();
    });
    bool modeAsked = false;
    answers_.Add<CDownloadModeDlg>([&](CDownloadModeDlg& dialog) {
        modeAsked = true;
        dialog.reject();
    });
    const fs::path ready = output_.Path() / "ready";
    chosenFolder_ = QString::fromStdString(ready.string());
    window.CommandAction(kCmdDownload)->trigger();

    EXPECT_EQ(answers_.Answered(), 2);
    EXPECT_FALSE(modeAsked);
    answers_.DropUnanswered();
    EXPECT_EQ(sources, (std::vector<fs::path>{folder_.Path() / "a-welcome.wav",
                                              folder_.Path() / "b-studio.wav",
                                              folder_.Path() / "c-later.wav"}));
    ASSERT_EQ(results.size(), 3);
    EXPECT_TRUE(results[0].startsWith("a-welcome.wav：格式可以下载，原样复制"))
        << results[0].toStdString();
    EXPECT_TRUE(results[1].startsWith("b-studio.wav → b-studio.wav：")) << results[1].toStdString();
    EXPECT_TRUE(results[2].startsWith("c-later.wav → c-later.wav：")) << results[2].toStdString();

    EXPECT_EQ(window.RecordingFolder(), chosenFolder_);
    const pellrun::LayoutPlan plan = pellrun::PlanLayout(window.ListedFiles());
    EXPECT_EQ(plan.acceptedCount(), 3);
    EXPECT_TRUE(messages_.isEmpty()) << messages_.join('\n').toStdString();
}

// A file that cannot be read is not in the new folder, so the ones after it move up a number: the
// operator is told which.
TEST_F(PreflightConvertTest, NumbersThatMoveInTheConvertedFolderAreNamed) {
    AddAccepted("a-welcome.wav");
    AddAccepted("b-gone.wav");
    AddStereo("c-studio.wav");
    CMainDlg window;
    chosenFolder_ = QString::fromStdString(folder_.Path().string());
    window.CommandAction(kCmdOpenFolder)->trigger();
    fs::remove(folder_.Path() / "b-gone.wav");
    ConnectWindowAt(window, 115200);

    answers_.Add<CRefusedFilesDlg>(
        [](CRefusedFilesDlg& dialog) { dialog.ConvertButton()->click(); });
    answers_.Add<CConvertDlg>([](CConvertDlg& dialog) {
        QObject::connect(&dialog, &CConvertDlg::conversionFinished, &dialog,
                         [&dialog] { dialog.CloseButton()->click(); });
        dialog.StartButton()->click();
    });
    chosenFolder_ = QString::fromStdString(output_.Path().string());
    window.CommandAction(kCmdDownload)->trigger();

    EXPECT_TRUE(answers_.AllAnswered());
    EXPECT_EQ(messages_, QStringList{QStringLiteral(
                             "注意：新文件夹中以下录音的编号与原来不同：\nc-studio.wav：3 → 2")});
}

}  // namespace
