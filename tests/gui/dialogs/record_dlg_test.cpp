// "生产记录": newest first, the filters, the footer over the filter, a failed row's address,
// file and cause, the charts, the CSV export in both forms and 生成报表…, over a record the test
// fills. Every query ends off the window thread, so each step waits for the dialog to be done.
#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStackedBarSeries>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include "core/record/record_settings.h"
#include "gui/main_dlg.h"
#include "gui/record_dlg.h"
#include "tests/core/record/record_fixture.h"
#include "tests/gui/app/app_fixture.h"

namespace {

using pellrun::AttemptEnd;
using pellrun::RecordOutcome;

class RecordDlgTest : public AppFixture {
  protected:
    std::string File() const { return (folder_.Path() / "records.db").string(); }

    // Rows: three days ago done on p1 (B1); today failed on p2 (B2) and done on p1 (B2), then
    // 240 done rows on p3 (B3) today, so the table needs more than one page.
    void Seed() {
        auto opened = pellrun::ProductionRecord::Open({File(), {}});
        ASSERT_TRUE(opened.record) << opened.error;
        auto& record = *opened.record;
        const auto now = pellrun::RecordClock::now();
        newest_ = now - std::chrono::seconds(80) + std::chrono::milliseconds(239);
        auto add = [&](const char* port, const char* batch, RecordOutcome outcome,
                       pellrun::RecordClock::time_point started) {
            pellrun::AttemptStart start = pellrun::testing::StartOf(port);
            start.started = started;
            start.batch = batch;
            AttemptEnd end = pellrun::testing::EndOf(outcome, started + std::chrono::seconds(20));
            if (outcome == RecordOutcome::Failed) {
                end.firstDifference = 0x0014FF;
                end.file = "B.wav";
                end.error = "校验失败";
            }
            record.Finish(record.Begin(start), end);
        };
        add("p1", "B1", RecordOutcome::Done, now - std::chrono::hours(72));
        add("p2", "B2", RecordOutcome::Failed, now - std::chrono::seconds(100));
        add("p1", "B2", RecordOutcome::Done, now - std::chrono::seconds(90));
        for (int i = 0; i < 240; ++i)
            add("p3", "B3", RecordOutcome::Done,
                now - std::chrono::seconds(80) + std::chrono::milliseconds(i));
    }

    std::unique_ptr<CRecordDlg> Dialog() {
        auto opened = pellrun::ProductionRecord::Open({File(), {}});
        EXPECT_TRUE(opened.record) << opened.error;
        auto dialog = std::make_unique<CRecordDlg>(std::move(opened.record));
        Settle(*dialog);
        return dialog;
    }

    // Waits until the dialog's queries have ended.
    static void Settle(CRecordDlg& dialog) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog.Reading(); }, 20000));
    }

    static void Apply(CRecordDlg& dialog) {
        dialog.Apply();
        Settle(dialog);
    }

    // Reads through the model and not the view, so a cell need not be visible. Its row must have
    // been fetched, though: rows from 200 on need AllRows first.
    static QString Cell(const CRecordDlg& dialog, int row, int column) {
        const QAbstractItemModel* model = dialog.Table()->model();
        return model->data(model->index(row, column)).toString();
    }

    // Every row the view can fetch.
    static int AllRows(CRecordDlg& dialog) {
        QAbstractItemModel* model = dialog.Table()->model();
        while (model->canFetchMore({})) {
            model->fetchMore({});
            Settle(dialog);
        }
        return model->rowCount();
    }

    pellrun::testing::TempFolder folder_;
    pellrun::RecordClock::time_point newest_;  // the last row Seed() adds
};

// Positions in the model's column order; a column inserted there shifts these and the bare 0 and
// 13 used in the tests.
constexpr int kOutcomeColumn = 9, kPortColumn = 2, kBatchColumn = 5, kAddressColumn = 11,
              kFileColumn = 12;

TEST_F(RecordDlgTest, NewestFirstAPageAtATime) {
    Seed();
    auto dialog = Dialog();
    QAbstractItemModel* model = dialog->Table()->model();
    EXPECT_EQ(model->rowCount(), 200);  // one page until the view scrolls
    EXPECT_TRUE(model->canFetchMore({}));
    EXPECT_EQ(Cell(*dialog, 0, kPortColumn), "p3");
    EXPECT_EQ(AllRows(*dialog), 243);
    EXPECT_EQ(Cell(*dialog, 240, kPortColumn), "p1");
    EXPECT_EQ(Cell(*dialog, 241, kOutcomeColumn), "失败");
    EXPECT_EQ(Cell(*dialog, 242, kBatchColumn), "B1");
    // Column 0 is compared as text, so its time format must sort the same way as time does. Equal
    // neighbours are allowed, as 240 of the rows start within a quarter of a second.
    for (int row = 1; row < 243; ++row)
        ASSERT_GE(Cell(*dialog, row - 1, 0), Cell(*dialog, row, 0)) << row;
}

TEST_F(RecordDlgTest, AFailedRowShowsItsAddressAndFile) {
    Seed();
    auto dialog = Dialog();
    dialog->OutcomeBox()->setCurrentIndex(2);  // 失败
    Settle(*dialog);
    ASSERT_EQ(dialog->Table()->model()->rowCount(), 1);
    EXPECT_EQ(Cell(*dialog, 0, kAddressColumn), "0x0014FF");
    EXPECT_EQ(Cell(*dialog, 0, kFileColumn), "B.wav");
    // The cause in Chinese, then the words it was recorded with.
    EXPECT_EQ(Cell(*dialog, 0, 13), "校验不符：校验失败");
}

TEST_F(RecordDlgTest, FiltersAsCases) {
    Seed();
    auto dialog = Dialog();
    const struct {
        const char* name;
        int outcome;
        const char* port;
        const char* batch;
        const char* person;
        int daysBack;  // -1: no date filter; else from that many days ago to today
        int rows;
    } cases[] = {
        {"everything", 0, "", "", "", -1, 243},   {"done", 1, "", "", "", -1, 242},
        {"port p1", 0, "p1", "", "", -1, 2},      {"batch B2", 0, "", "B2", "", -1, 2},
        {"p1 in B2", 0, "p1", "B2", "", -1, 1},   {"today", 0, "", "", "", 0, 242},
        {"stopped", 3, "", "", "", -1, 0},        {"the last week", 0, "p1", "", "", 7, 2},
        {"operator", 0, "", "", "王工", -1, 243}, {"another operator", 0, "", "", "李工", -1, 0},
    };
    for (const auto& c : cases) {
        dialog->OutcomeBox()->setCurrentIndex(c.outcome);
        dialog->PortBox()->setText(QString::fromUtf8(c.port));
        dialog->BatchBox()->setText(QString::fromUtf8(c.batch));
        dialog->OperatorBox()->setText(QString::fromUtf8(c.person));
        dialog->DateCheck()->setChecked(c.daysBack >= 0);
        if (c.daysBack >= 0) dialog->FromDate()->setDate(QDate::currentDate().addDays(-c.daysBack));
        dialog->ToDate()->setDate(QDate::currentDate());
        Apply(*dialog);
        EXPECT_EQ(AllRows(*dialog), c.rows) << c.name;
    }
}

TEST_F(RecordDlgTest, TheFooterFollowsTheFilter) {
    Seed();
    auto dialog = Dialog();
    EXPECT_EQ(
        dialog->FooterLabel()->text(),
        "筛选结果：共 243 次，完成 242，失败 1，已停止 0，未校验 0，中断 0，一次通过率 99.6%");
    EXPECT_EQ(
        dialog->YieldNoteLabel()->text(),
        "一次通过率 = 未经修复即完成的模块 ÷ 未停止的尝试；已停止的 0 次由操作员停止，不计入");
    dialog->PortBox()->setText("p2");
    Apply(*dialog);
    EXPECT_EQ(dialog->FooterLabel()->text(),
              "筛选结果：共 1 次，完成 0，失败 1，已停止 0，未校验 0，中断 0，一次通过率 0.0%");
}

// The charts hold the page's series: one stacked bar per period and outcome, a yield point per
// period, and a bar per cause with the cumulative share ending at 100 %.
TEST_F(RecordDlgTest, TheChartsDrawTheFiltersSeries) {
    Seed();
    auto dialog = Dialog();
    EXPECT_TRUE(dialog->PeriodChart()->series().isEmpty());  // drawn when shown
    dialog->Tabs()->setCurrentIndex(1);
    const auto stacks = dialog->PeriodChart()->series();
    ASSERT_EQ(stacks.size(), 1);
    auto* stacked = qobject_cast<QStackedBarSeries*>(stacks[0]);
    ASSERT_NE(stacked, nullptr);
    ASSERT_EQ(stacked->count(), 5);
    EXPECT_EQ(stacked->barSets()[0]->label(), "完成");
    EXPECT_EQ(stacked->barSets()[1]->label(), "失败");
    auto* periods = qobject_cast<QBarCategoryAxis*>(dialog->PeriodChart()->axes(Qt::Horizontal)[0]);
    ASSERT_NE(periods, nullptr);
    double attempts = 0;
    for (QBarSet* set : stacked->barSets()) {
        EXPECT_EQ(set->count(), periods->count());
        for (int i = 0; i < set->count(); ++i)
            attempts += set->at(i);
    }
    EXPECT_EQ(attempts, 243);
    // Hours in local time, oldest first, without the year.
    EXPECT_EQ(periods->at(periods->count() - 1),
              QDateTime::fromMSecsSinceEpoch(
                  std::chrono::duration_cast<std::chrono::milliseconds>(newest_.time_since_epoch())
                      .count())
                  .toString("MM-dd HH:00"));
    auto* yield = qobject_cast<QLineSeries*>(dialog->YieldChart()->series().value(0));
    ASSERT_NE(yield, nullptr);
    EXPECT_EQ(yield->count(), periods->count());

    const auto causeSeries = dialog->CauseChart()->series();
    ASSERT_EQ(causeSeries.size(), 2);
    auto* bars = qobject_cast<QBarSeries*>(causeSeries[0]);
    auto* cumulative = qobject_cast<QLineSeries*>(causeSeries[1]);
    ASSERT_TRUE(bars && cumulative);
    auto* causes = qobject_cast<QBarCategoryAxis*>(dialog->CauseChart()->axes(Qt::Horizontal)[0]);
    ASSERT_NE(causes, nullptr);
    EXPECT_EQ(causes->categories(), QStringList{"校验不符"});
    EXPECT_EQ(bars->barSets()[0]->at(0), 1);
    EXPECT_EQ(cumulative->at(cumulative->count() - 1).y(), 100);

    // A filter with no failures leaves no cause.
    dialog->OutcomeBox()->setCurrentIndex(1);  // 完成
    Settle(*dialog);
    causes = qobject_cast<QBarCategoryAxis*>(dialog->CauseChart()->axes(Qt::Horizontal)[0]);
    ASSERT_NE(causes, nullptr);
    EXPECT_TRUE(causes->categories().isEmpty());
}

TEST_F(RecordDlgTest, ExportWritesTheFilteredRows) {
    Seed();
    auto dialog = Dialog();
    dialog->PortBox()->setText("p1");
    Apply(*dialog);
    const QString path = QString::fromStdString((folder_.Path() / "导出.csv").string());
    dialog->SetExportChooser([path] { return path; });
    const struct {
        int form;
        const char* header;
    } forms[] = {
        {0, "\xEF\xBB\xBF开始时间,工位,端口,插座,操作员,批次,"},
        {1, "\xEF\xBB\xBFid,started,ended,station,port,"},
    };
    for (const auto& form : forms) {
        messages_.clear();
        dialog->ExportFormBox()->setCurrentIndex(form.form);
        dialog->ExportButton()->click();
        // The rows are written on a thread of its own; the message says when it is done.
        EXPECT_FALSE(dialog->ExportButton()->isEnabled());
        EXPECT_FALSE(dialog->ReportButton()->isEnabled());
        ASSERT_TRUE(QTest::qWaitFor([&] { return messages_.size() == 1; }, 20000));
        EXPECT_TRUE(dialog->ExportButton()->isEnabled());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = file.readAll().split('\n');
        ASSERT_EQ(lines.size(), 4);  // header, two rows, the empty end
        EXPECT_TRUE(lines[0].startsWith(form.header)) << lines[0].toStdString();
        EXPECT_TRUE(lines[1].contains(",p1,"));
        EXPECT_TRUE(messages_.value(0).startsWith("已导出 2 条记录"))
            << messages_.value(0).toStdString();
    }

    dialog->SetExportChooser(
        [this] { return QString::fromStdString((folder_.Path() / "missing" / "x.csv").string()); });
    dialog->ExportButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return messages_.size() == 2; }, 20000));
    EXPECT_TRUE(messages_.value(1).startsWith("导出失败：")) << messages_.value(1).toStdString();
}

// 生成报表… writes the report of the filter and opens it; nothing opens when it cannot be written.
TEST_F(RecordDlgTest, TheReportButtonWritesTheReportAndOpensIt) {
    Seed();
    auto dialog = Dialog();
    dialog->BatchBox()->setText("B2");
    Apply(*dialog);
    QList<QUrl> opened;
    dialog->SetReportOpener([&](const QUrl& url) {
        opened.push_back(url);
        return true;
    });
    const QString path = QString::fromStdString((folder_.Path() / "生产报表.html").string());
    dialog->SetReportChooser([path] { return path; });
    dialog->ReportButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !opened.isEmpty(); }, 20000));
    EXPECT_EQ(opened.value(0), QUrl::fromLocalFile(path));
    EXPECT_TRUE(messages_.isEmpty()) << messages_.value(0).toStdString();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(html.contains("筛选：批次 B2"));
    EXPECT_TRUE(html.contains("共 2 次尝试"));

    dialog->SetReportChooser(
        [this] { return QString::fromStdString((folder_.Path() / "无" / "r.html").string()); });
    dialog->ReportButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return messages_.size() == 1; }, 20000));
    EXPECT_TRUE(messages_.value(0).startsWith("报表未能生成："))
        << messages_.value(0).toStdString();
    EXPECT_EQ(opened.size(), 1);
}

// 任务 → "生产记录" opens the record beside settings.ini.
TEST_F(RecordDlgTest, TheTaskMenuOpensTheRecord) {
    CMainDlg window;
    QAction* item = window.findChild<QAction*>("productionRecord");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->text(), "生产记录");
    bool shown = false;
    // Queued before the trigger because the menu item runs a modal dialog and returns only when
    // that is closed. The timer fires inside the dialog's own event loop, notes its type and
    // rejects it, which lets trigger() return.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<CRecordDlg*>(QApplication::activeModalWidget());
        shown = dialog != nullptr;
        if (dialog) dialog->reject();
    });
    item->trigger();
    EXPECT_TRUE(shown);
    EXPECT_TRUE(messages_.isEmpty()) << messages_.value(0).toStdString();
    // Seed was not called and the path is the fixture's program folder, so the file exists only
    // because opening the dialog created it.
    EXPECT_TRUE(QFile::exists(exeDirectory_.path() + "/records.db"));
}

TEST_F(RecordDlgTest, AJobsModuleShowsTheJobAndItsDeviceId) {
    {
        auto opened = pellrun::ProductionRecord::Open({File(), {}});
        ASSERT_TRUE(opened.record) << opened.error;
        pellrun::AttemptStart start = pellrun::testing::StartOf("p1");
        start.job = "门铃";
        AttemptEnd end = pellrun::testing::EndOf(RecordOutcome::Done);
        end.deviceId = 17;
        opened.record->Finish(opened.record->Begin(start), end);
        opened.record->Finish(opened.record->Begin(pellrun::testing::StartOf("p2")),
                              pellrun::testing::EndOf(RecordOutcome::Done));
    }
    auto dialog = Dialog();
    ASSERT_EQ(dialog->Table()->model()->rowCount(), 2);
    const QAbstractItemModel* model = dialog->Table()->model();
    EXPECT_EQ(model->headerData(15, Qt::Horizontal).toString(), "作业");
    EXPECT_EQ(model->headerData(16, Qt::Horizontal).toString(), "设备ID");
    EXPECT_EQ(Cell(*dialog, 0, 15), "");  // newest first: the row without a job
    EXPECT_EQ(Cell(*dialog, 0, 16), "");
    EXPECT_EQ(Cell(*dialog, 1, 15), "门铃");
    EXPECT_EQ(Cell(*dialog, 1, 16), "17");
}

// PELLRUN_SCREENSHOT=FILE (under Xvfb): a picture of the dialog to look at.
TEST_F(RecordDlgTest, Screenshot) {
    const QString file = qEnvironmentVariable("PELLRUN_SCREENSHOT");
    if (file.isEmpty()) GTEST_SKIP() << "PELLRUN_SCREENSHOT not set";
    Seed();
    auto dialog = Dialog();
    dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    dialog->Table()->scrollToBottom();
    Settle(*dialog);
    EXPECT_TRUE(dialog->grab().save(file));
    dialog->Tabs()->setCurrentIndex(1);
    QApplication::processEvents();
    EXPECT_TRUE(dialog->grab().save(QString(file).replace(".png", "-charts.png")));
}

}  // namespace
