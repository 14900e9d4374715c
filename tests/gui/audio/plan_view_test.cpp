// The window before a download: the capacity line, the rows that cannot be downloaded, and
// "转换格式…" from the 任务 menu.
#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QRegularExpression>
#include <QTest>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <functional>

#include "core/download/layout_plan.h"
#include "core/download/recording_reader.h"
#include "core/download/verification.h"
#include "gui/controls/list_ctrl_cl.h"
#include "gui/convert_dlg.h"
#include "gui/download_preflight.h"
#include "gui/main_dlg.h"
#include "gui/plan_view.h"
#include "tests/core/audio/audio_fixture.h"
#include "tests/gui/window/window_fixture.h"
#include "ui/plan_model.h"

namespace {

// The window as a connection at `baud` leaves it.
inline void ConnectWindowAt(pellrun::gui::CMainDlg& window, int baud,
                            const std::string& port = "") {
    pellrun::Connection connection;
    connection.result = 1;
    connection.baud = baud;
    connection.portPath = port;
    window.Model().EndConnecting(connection, port, false, false);
}

namespace fs = std::filesystem;
using pellrun::testing::FileBytes;
using pellrun::testing::TempFolder;
using pellrun::testing::WavBytes;
using pellrun::testing::WavLayout;

const fs::path kSamples = fs::path(PELLRUN_SOURCE_DIR) / "samples";

struct CapacityFigures {
    int recordings = -1, refused = -1, usedKb = -1, seconds = -1;
    QString eraseFrom;  // "典型" or "实测"
    int eraseMs = -1;
    QString verification;  // "完整校验", "快速校验", or empty when the line names none
    int verifySeconds = -1;
};

CapacityFigures ParseLine(const QString& line) {
    static const QRegularExpression pattern(
        QStringLiteral("^共 (\\d+) 个录音，(\\d+) 个不能下载，已用 (\\d+) KB / 8192 KB，预计下载 "
                       "(\\d+) 分 (\\d\\d) 秒（擦除按(典型|实测) (\\d+) ms 计）"
                       "(?:，(完整校验|快速校验) (\\d+) 分 (\\d\\d) 秒)?$"));
    const QRegularExpressionMatch match = pattern.match(line);
    if (!match.hasMatch()) return {};
    CapacityFigures figures;
    figures.recordings = match.captured(1).toInt();
    figures.refused = match.captured(2).toInt();
    figures.usedKb = match.captured(3).toInt();
    figures.seconds = match.captured(4).toInt() * 60 + match.captured(5).toInt();
    figures.eraseFrom = match.captured(6);
    figures.eraseMs = match.captured(7).toInt();
    figures.verification = match.captured(8);
    if (!figures.verification.isEmpty())
        figures.verifySeconds = match.captured(9).toInt() * 60 + match.captured(10).toInt();
    return figures;
}

class PlanViewTest : public AppFixture {
  protected:
    void OpenFolder(CMainDlg& window, const fs::path& folder) {
        chosenFolder_ = QString::fromStdString(folder.string());
        window.CommandAction(kCmdOpenFolder)->trigger();
    }

    // Four 22050 Hz recordings of 2 000 000 bytes each: the folder nearly fills the 8 MiB.
    void FillNearlyFull() {
        for (int i = 1; i <= 4; ++i) {
            WavLayout wav;
            wav.sampleRate = 22050;
            wav.bitsPerSample = 16;
            wav.audio.assign(2000000, static_cast<std::uint8_t>(i));
            folder_.Write("0" + std::to_string(i) + "-voice.wav", WavBytes(wav));
        }
    }

    fs::path AddStereo(const std::string& name) {
        const fs::path path = folder_.Path() / name;
        EXPECT_TRUE(pellrun::testing::Sox({"-n", "-r", "44100", "-c", "2", "-b", "16",
                                           path.string(), "synth", "0.5", "sine", "300"}));
        return path;
    }

    TempFolder folder_, output_;
};

// The line under the list shows the model's line and follows the connection and the
// verification the operator remembers; the longest line shows whole as the window opens.
TEST_F(PlanViewTest, CapacityLineSitsUnderTheListAndShowsTheModelsLine) {
    CMainDlg window;
    OpenFolder(window, kSamples);
    const CPlanView* view = CPlanView::Of(window);
    ASSERT_NE(view, nullptr);
    const QLabel& label = *view->Line();
    const auto shown = [&] { return label.text().toStdString(); };
    EXPECT_EQ(ParseLine(label.text()).recordings, 4) << shown();
    EXPECT_EQ(shown(), window.Model().Capacity().text);

    ConnectWindowAt(window, 9600);
    EXPECT_EQ(ParseLine(label.text()).seconds,
              std::lround(window.Model().Plan().EstimateSeconds(9600)));
    RememberVerifyMode(pellrun::VerifyMode::Quick);
    EXPECT_EQ(ParseLine(label.text()).verification, QStringLiteral("快速校验")) << shown();
    RememberVerifyMode(pellrun::VerifyMode::Full);
    EXPECT_EQ(ParseLine(label.text()).verification, QStringLiteral("完整校验")) << shown();
    EXPECT_LE(label.fontMetrics().horizontalAdvance(label.text()), label.contentsRect().width())
        << shown();

    // The line sits below the list, inside the window, and the list still ends above it.
    EXPECT_LE(window.RecordingList()->geometry().bottom(), label.geometry().top());
    EXPECT_TRUE(label.isVisibleTo(&window));
}

// Pixels of a row's first cell whose colour passes `test`.
int CountPixels(CListCtrlCl& list, int row, const std::function<bool(const QColor&)>& test) {
    const QImage image = list.viewport()->grab().toImage();
    const QRect rect = list.visualRect(list.model()->index(row, 0));
    int count = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            count += test(image.pixelColor(x, y));
    return count;
}

bool IsRed(const QColor& c) {
    return c.red() > 150 && c.green() < 80 && c.blue() < 80;
}

// The darkest ink in a row's first cell (its text's strokes): near 0 for black, near 112 for
// the grey of a file that cannot be read.
int DarkestInk(CListCtrlCl& list, int row) {
    const QImage image = list.viewport()->grab().toImage();
    const QRect rect = list.visualRect(list.model()->index(row, 0)).adjusted(1, 1, -1, -1);
    int darkest = 255;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            darkest = std::min(darkest, std::max({c.red(), c.green(), c.blue()}));
        }
    return darkest;
}

TEST_F(PlanViewTest, EachRowShowsWhyItCannotBeDownloadedInItsOwnColour) {
    fs::copy_file(kSamples / "03-door-22k-16bit.wav", folder_.Path() / "a-door.wav");
    AddStereo("b-studio.wav");
    fs::copy_file(kSamples / "03-door-22k-16bit.wav", folder_.Path() / "c-gone.wav");
    CMainDlg window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    OpenFolder(window, folder_.Path());
    // Removed after the folder was listed: the row stays, and can no longer be read.
    fs::remove(folder_.Path() / "c-gone.wav");
    window.Model().SetListedFiles(window.ListedFiles());
    CListCtrlCl* list = window.RecordingList();
    ASSERT_EQ(list->GetItemCount(), 3);

    // The plan's columns carry each row's number and its format or why not.
    EXPECT_EQ(list->item(0, pellrun::ui::kNumberColumn)->text(), QStringLiteral("1"));
    EXPECT_EQ(list->item(0, pellrun::ui::kFormatColumn)->text(), QStringLiteral("22050 Hz 16 位"));
    EXPECT_EQ(list->item(1, pellrun::ui::kFormatColumn)->text(),
              QStringLiteral("不是单声道（2 声道）"));

    enum class Ink { Black, Red, Grey };
    const struct {
        int row;
        QString tip;  // empty: no tooltip
        Ink ink;
    } rows[] = {
        {0, QString(), Ink::Black},
        {1, QStringLiteral("不是单声道（2 声道）"), Ink::Red},
        {2, QStringLiteral("不能读取：") + QString::fromLocal8Bit(std::strerror(ENOENT)),
         Ink::Grey},
    };
    list->clearSelection();
    for (const auto& r : rows) {
        SCOPED_TRACE(r.row);
        for (int column = 0; column < 3; ++column)
            EXPECT_EQ(list->item(r.row, column)->toolTip(), r.tip) << "column " << column;
        // The list draws the row's own text colour, not its usual black.
        EXPECT_EQ(CountPixels(*list, r.row, IsRed) > 10, r.ink == Ink::Red);
        const int darkest = DarkestInk(*list, r.row);
        if (r.ink == Ink::Black) {
            EXPECT_LT(darkest, 60);
        }
        if (r.ink == Ink::Grey) {
            EXPECT_TRUE(darkest > 90 && darkest < 140) << darkest;
        }
    }
    // The line under the list says what the colours mean.
    EXPECT_TRUE(CPlanView::Of(window)->Line()->toolTip().startsWith(QStringLiteral("红色：")));

    // A selected row is drawn in the selection's colours like every other.
    list->selectRow(1);
    EXPECT_EQ(CountPixels(*list, 1, IsRed), 0);
}

// A folder larger than the flash is said in red on the line itself; one that fits is not.
TEST_F(PlanViewTest, CapacityLineTurnsRedWhenTheFolderDoesNotFit) {
    FillNearlyFull();
    CMainDlg window;
    OpenFolder(window, folder_.Path());
    const QLabel* line = CPlanView::Of(window)->Line();
    EXPECT_FALSE(IsRed(line->palette().color(QPalette::WindowText)));

    WavLayout more;
    more.sampleRate = 22050;
    more.bitsPerSample = 16;
    more.audio.assign(600000, 7);
    folder_.Write("05-more.wav", WavBytes(more));
    OpenFolder(window, folder_.Path());
    EXPECT_GT(ParseLine(line->text()).usedKb, 8192) << line->text().toStdString();
    EXPECT_TRUE(IsRed(line->palette().color(QPalette::WindowText)));
}

TEST_F(PlanViewTest, ConvertFormatMakesADownloadableFolderAndOpensIt) {
    fs::copy_file(kSamples / "01-welcome-11k-8bit.wav", folder_.Path() / "a-welcome.wav");
    const fs::path stereo = AddStereo("b-studio.wav");
    const auto original = FileBytes(stereo);
    CMainDlg window;
    OpenFolder(window, folder_.Path());
    ASSERT_EQ(window.Model().Plan().refusedCount(), 1);
    ASSERT_EQ(window.Model().Plan().rows[1].verdict, pellrun::Verdict::Refused);

    // The sources' own folder is refused: the originals are never touched.
    chosenFolder_ = QString::fromStdString(folder_.Path().string());
    window.CommandAction(kCmdConvert)->trigger();
    ASSERT_EQ(messages_.size(), 1);
    EXPECT_EQ(messages_.last(), QStringLiteral("请选择另一个文件夹：转换格式不改动原来的文件"));

    pellrun::testing::ModalAnswers answers;
    answers.Add<CConvertDlg>([](CConvertDlg& dialog) {
        QObject::connect(&dialog, &CConvertDlg::conversionFinished, &dialog,
                         [&dialog] { dialog.CloseButton()->click(); });
        dialog.StartButton()->click();
    });
    const fs::path ready = output_.Path() / "ready";
    fs::create_directory(ready);
    chosenFolder_ = QString::fromStdString(ready.string());
    window.CommandAction(kCmdConvert)->trigger();
    EXPECT_TRUE(answers.AllAnswered());

    // The window now lists the converted folder: every row can be downloaded.
    EXPECT_EQ(window.RecordingFolder(), chosenFolder_);
    EXPECT_EQ(window.PathBox()->text(), chosenFolder_);
    const pellrun::LayoutPlan& plan = window.Model().Plan();
    ASSERT_EQ(plan.rows.size(), 2u);
    EXPECT_EQ(plan.acceptedCount(), 2);
    EXPECT_EQ(ParseLine(CPlanView::Of(window)->Line()->text()).refused, 0);
    EXPECT_EQ(FileBytes(ready / "a-welcome.wav"), FileBytes(kSamples / "01-welcome-11k-8bit.wav"));
    EXPECT_EQ(plan.rows[1].formatCode, pellrun::kFormat22k16Bit);
    EXPECT_EQ(FileBytes(stereo), original);
}

}  // namespace
