// Every dialog fits a 1024 × 768 screen at 150 % less a Windows 11 task bar: 682 × 464 logical
// pixels, frame included. Qt lays a window out in logical pixels whatever the scale, so the
// dialogs are fitted to that size as the screen they open on would have them, measured, and
// every button and list checked to be on the dialog or in a part of it that scrolls.
#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>

#include "gui/about_dlg.h"
#include "gui/channel_set_dlg.h"
#ifdef PELLRUN_HAS_AUDIO
#include "gui/convert_dlg.h"
#endif
#include "gui/controls/dialog_frame.h"
#include "gui/device_set_dlg.h"
#include "gui/factory_download_dlg.h"
#include "gui/help_dlg.h"
#include "gui/module_contents_dlg.h"
#include "gui/new_job_dlg.h"
#include "gui/play_test_dlg.h"
#ifdef PELLRUN_HAS_RECORD
#include "core/record/production_record.h"
#include "gui/record_dlg.h"
#endif
#include "tests/gui/window/window_fixture.h"
#include "tests/support/temp_folder.h"

namespace pellrun::testing {
namespace {

constexpr QSize kSmallScreen(1024 * 2 / 3, (768 - 72) * 2 / 3);
constexpr QSize kRoomyScreen(1920, 1040);

bool InScrollArea(const QWidget* widget, const QWidget* dialog) {
    for (const QWidget* up = widget->parentWidget(); up != nullptr && up != dialog;
         up = up->parentWidget())
        if (qobject_cast<const QScrollArea*>(up) != nullptr) return true;
    return false;
}

// What an operator presses, picks or types in.
QList<QWidget*> Controls(QDialog& dialog) {
    QList<QWidget*> controls;
    for (QWidget* widget : dialog.findChildren<QWidget*>()) {
        if (qobject_cast<QAbstractButton*>(widget) || qobject_cast<QComboBox*>(widget) ||
            (qobject_cast<QLineEdit*>(widget) && !qobject_cast<QComboBox*>(widget->parent())))
            controls.push_back(widget);
    }
    return controls;
}

void ExpectFitsSmallScreen(QDialog& dialog) {
    SCOPED_TRACE(dialog.windowTitle().toStdString());
    FitDialogToScreen(&dialog, kSmallScreen);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    const QSize framed = dialog.size() + kDialogFrameAllowance;
    EXPECT_LE(framed.width(), kSmallScreen.width());
    EXPECT_LE(framed.height(), kSmallScreen.height());
    for (QWidget* control : Controls(dialog)) {
        if (control->isHidden() || InScrollArea(control, &dialog)) continue;
        const QRect placed(control->mapTo(&dialog, QPoint(0, 0)), control->size());
        EXPECT_TRUE(dialog.rect().contains(placed))
            << control->objectName().toStdString() << " "
            << (qobject_cast<QAbstractButton*>(control)
                    ? qobject_cast<QAbstractButton*>(control)->text().toStdString()
                    : std::string());
    }
    dialog.hide();
}

void ExpectUnchangedOnRoomyScreen(QDialog& dialog) {
    SCOPED_TRACE(dialog.windowTitle().toStdString());
    const QSize opening = dialog.size();
    const qsizetype areas = dialog.findChildren<QScrollArea*>().size();
    FitDialogToScreen(&dialog, kRoomyScreen);
    EXPECT_EQ(dialog.size(), opening);
    EXPECT_EQ(dialog.findChildren<QScrollArea*>().size(), areas);
}

class ScreenFitTest : public WindowTest {
  protected:
    // Each of the window's dialogs, newly made.
    std::vector<std::unique_ptr<QDialog>> Dialogs() {
        CMainDlg& main = Window();
        std::vector<std::unique_ptr<QDialog>> dialogs;
        dialogs.push_back(std::make_unique<CConnectDlg>(&main));
        dialogs.push_back(std::make_unique<CDeviceSetDlg>(main.Module(), &main));
        dialogs.push_back(std::make_unique<CChannelSetDlg>(main.Module(), &main));
        dialogs.push_back(std::make_unique<CPlayTestDlg>(main.Module(), 1, &main));
        dialogs.push_back(std::make_unique<CDownloadModeDlg>(&main));
        ModuleEnd end;
        end.outcome = ModuleOutcome::Done;
        dialogs.push_back(
            std::make_unique<CDownloadDoneDlg>(ui::CompletionPromptModel(end, 1), &main));
        dialogs.push_back(std::make_unique<CAboutDlg>(&main));
        dialogs.push_back(std::make_unique<CHelpDlg>(&main));
        dialogs.push_back(
            std::make_unique<CModuleContentsDlg>(main.Module().Controller(), 1, nullptr, &main));
        dialogs.push_back(
            std::make_unique<FactoryDownloadDlg>(FactoryDownloadDlg::Context{}, &main));
        dialogs.push_back(
            std::make_unique<CNewJobDlg>(QStringLiteral("作业"), QStringLiteral("设置"), &main));
#ifdef PELLRUN_HAS_AUDIO
        dialogs.push_back(std::make_unique<CConvertDlg>(std::vector<std::filesystem::path>{},
                                                        folders_.Path(), folders_.Path(), &main));
#endif
#ifdef PELLRUN_HAS_RECORD
        auto opened = ProductionRecord::Open({(folders_.Path() / "records.db").string(), {}});
        EXPECT_TRUE(opened.record) << opened.error;
        if (opened.record)
            dialogs.push_back(std::make_unique<CRecordDlg>(std::move(opened.record)));
#endif
        return dialogs;
    }

    TempFolder folders_;  // the output folder and the record's
};

TEST_F(ScreenFitTest, EveryDialogFitsASmallScaledScreen) {
    for (const std::unique_ptr<QDialog>& dialog : Dialogs())
        ExpectFitsSmallScreen(*dialog);
}

// 分路设置 keeps every control at its place in dialog units and scrolls them.
TEST_F(ScreenFitTest, ChannelSettingsScrollWithTheirLayoutKept) {
    CChannelSetDlg dialog(Window().Module(), &Window());
    QPushButton* read = dialog.findChild<QPushButton*>(QStringLiteral("readButton"));
    ASSERT_NE(read, nullptr);
    const QPoint placed = read->pos();
    FitDialogToScreen(&dialog, kSmallScreen);
    auto* area = dialog.findChild<QScrollArea*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(read->pos(), placed);
    EXPECT_EQ(area->size(), dialog.size());
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // Only too wide: it scrolls sideways only, the bar under the controls.
    EXPECT_TRUE(area->horizontalScrollBar()->isVisible());
    EXPECT_FALSE(area->verticalScrollBar()->isVisible());
    area->ensureWidgetVisible(read);
    const QRect shown(read->mapTo(area->viewport(), QPoint(0, 0)), read->size());
    EXPECT_TRUE(area->viewport()->rect().contains(shown));
}

TEST_F(ScreenFitTest, OnARoomyScreenEveryDialogIsAsMade) {
    for (const std::unique_ptr<QDialog>& dialog : Dialogs())
        ExpectUnchangedOnRoomyScreen(*dialog);
}

}  // namespace
}  // namespace pellrun::testing
