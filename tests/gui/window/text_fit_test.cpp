// Every text of every window fits its control, in the fonts the operator sees: nothing is cut
// ("播放不采"), no group frame runs through its first row. PELLRUN_SCREENSHOTS=DIR also keeps a
// picture of each window there, to look at by eye (run once with QT_SCALE_FACTOR=1.5 too).
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QPixmap>
#include <QScrollArea>

#include "core/download/layout_plan.h"
#include "gui/about_dlg.h"
#include "gui/channel_set_dlg.h"
#include "gui/device_set_dlg.h"
#include "gui/factory_download_dlg.h"
#include "gui/help_dlg.h"
#include "gui/module_contents_dlg.h"
#include "gui/play_test_dlg.h"
#include "gui/refused_files_dlg.h"
#include "tests/gui/app/text_fit.h"
#include "tests/gui/window/window_fixture.h"

namespace pellrun::testing {
namespace {

using TextFitTest = WindowTest;

void ExpectTextsFit(QWidget& window, const char* name) {
    SCOPED_TRACE(name);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QString folder = qEnvironmentVariable("PELLRUN_SCREENSHOTS");
    if (!folder.isEmpty())
        window.grab().save(QDir(folder).filePath(QString::fromLatin1(name) + ".png"));
    const QStringList clipped = ClippedTexts(&window);
    EXPECT_TRUE(clipped.isEmpty()) << clipped.join(QStringLiteral("\n")).toStdString();
    window.hide();
}

TEST_F(TextFitTest, EveryWindowsTextsFit) {
    CMainDlg& main = Window();
    ExpectTextsFit(main, "main");
    {
        CConnectDlg dialog(&main);
        ExpectTextsFit(dialog, "connect");
    }
    {
        CDeviceSetDlg dialog(main.Module(), &main);
        ExpectTextsFit(dialog, "device-settings");
    }
    {
        CChannelSetDlg dialog(main.Module(), &main);
        ExpectTextsFit(dialog, "channel-settings");
        // The looping list and the stop-on-open box, as a looping channel shows them.
        dialog.InputList(0)->setCurrentIndex(1);
        ExpectTextsFit(dialog, "channel-settings-looping");
    }
    {
        CPlayTestDlg dialog(main.Module(), 1, &main);
        ExpectTextsFit(dialog, "play-test");
    }
    {
        CDownloadModeDlg dialog(&main);
        ExpectTextsFit(dialog, "download-mode");
    }
    for (const ModuleOutcome outcome : {ModuleOutcome::Done, ModuleOutcome::Unverified}) {
        ModuleEnd end;
        end.outcome = outcome;
        end.verified = VerifyMode::Full;
        end.repairs = 3;
        CDownloadDoneDlg dialog(ui::CompletionPromptModel(end, 1), &main);
        ExpectTextsFit(dialog, "download-done");
    }
    {
        CAboutDlg dialog(&main);
        ExpectTextsFit(dialog, "about");
    }
    {
        CHelpDlg dialog(&main);
        ExpectTextsFit(dialog, "help");
    }
    {
        CModuleContentsDlg dialog(main.Module().Controller(), 1, nullptr, &main);
        ExpectTextsFit(dialog, "module-contents");
    }
    {
        FactoryDownloadDlg dialog(FactoryDownloadDlg::Context{}, &main);
        ExpectTextsFit(dialog, "factory-download");
    }
    {
        LayoutPlan plan;
        PlannedRow row;
        row.file.name = "notes.txt";
        row.verdict = Verdict::Refused;
        row.reason = "不是 WAV 文件";
        row.number = 1;
        plan.rows.push_back(row);
        CRefusedFilesDlg dialog(plan, true, &main);
        ExpectTextsFit(dialog, "refused-files");
    }
}

// Qt's own buttons and boxes speak Chinese where Qt's translations are installed.
TEST_F(TextFitTest, QtsOwnTextsAreChinese) {
    const QString translations = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (!QFileInfo::exists(translations + QStringLiteral("/qtbase_zh_CN.qm")))
        GTEST_SKIP() << "Qt's Chinese translations are not installed";
    QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    EXPECT_EQ(box.button(QDialogButtonBox::Ok)->text(), QStringLiteral("确定"));
    EXPECT_EQ(box.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("取消"));
    EXPECT_EQ(QLocale().language(), QLocale::Chinese);
}

}  // namespace
}  // namespace pellrun::testing
