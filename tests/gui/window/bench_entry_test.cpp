// The bench's entry in the window, and what a module's end tells it: 操作员, 批次 and 目标数量
// entered once and remembered, shown with the batch's count from the record; a scanned serial
// written into the next module's row, and warned of when it is scanned again in the batch.
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "gui/bench_entry_view.h"
#include "gui/plan_view.h"
#include "tests/gui/window/window_fixture.h"

#ifdef PELLRUN_HAS_RECORD
#include "core/record/production_record.h"
#endif

namespace pellrun::testing {
namespace {

class BenchEntryTest : public WindowTest {
  protected:
    CBenchEntryView& Bench() {
        CBenchEntryView* view = CBenchEntryView::Of(Window());
        EXPECT_NE(view, nullptr);
        return *view;
    }

    // 批次设置… as the operator fills it in and confirms it.
    void EnterBench(const QString& name, const QString& batch, const QString& target) {
        QTest::mouseClick(Bench().EntryButton(), Qt::LeftButton);
        CBenchEntryDlg* dialog = Bench().EntryDialog();
        ASSERT_NE(dialog, nullptr);
        for (const auto& [field, text] :
             {std::pair{"operatorField", name}, {"batchField", batch}, {"targetField", target}}) {
            auto* edit = dialog->findChild<QLineEdit*>(QString::fromUtf8(field));
            ASSERT_NE(edit, nullptr) << field;
            edit->setText(text);  // typed: QTest types only ASCII keys
        }
        dialog->accept();
    }

    // A scanner types the serial and presses Enter.
    void Scan(const QString& serial) {
        QLineEdit* field = Bench().SerialField();
        field->setFocus();
        field->clear();
        QTest::keyClicks(field, serial);
        QTest::keyClick(field, Qt::Key_Return);
    }
};

TEST_F(BenchEntryTest, TheEntryIsShownAndRememberedWhenTheWindowOpensAgain) {
    EXPECT_EQ(Bench().StatusLine()->text(), QString());
    EnterBench(QStringLiteral("王工"), QStringLiteral("B-7"), QStringLiteral("500"));
    const QString shown = QStringLiteral("操作员：王工　批次：B-7　本批 0 / 500");
    // The count comes from the record's own thread.
    EXPECT_TRUE(WaitFor([&] { return Bench().StatusLine()->text() == shown; }))
        << Bench().StatusLine()->text().toStdString();
    EXPECT_TRUE(Bench().StatusLine()->isVisibleTo(&Window()));
    // The row sits between the list and the window's bottom line.
    EXPECT_LT(Window().RecordingList()->geometry().bottom(), Bench().SerialField()->y());
    EXPECT_LT(Bench().SerialField()->geometry().bottom(), Window().HandshakeLabel()->y());

    window_.reset();
    EXPECT_TRUE(WaitFor([&] { return Bench().StatusLine()->text() == shown; }))
        << Bench().StatusLine()->text().toStdString();
    EXPECT_TRUE(messages_.isEmpty()) << messages_.join(", ").toStdString();
}

#ifdef PELLRUN_HAS_RECORD
TEST_F(BenchEntryTest, AScannedSerialGoesIntoTheNextModulesRowAndARepeatIsWarnedOf) {
    zelmo::Options strict;
    strict.strict = true;
    StartModule(strict);
    ConnectToModule();
    AddRecordings({1000});
    EnterBench(QStringLiteral("王工"), QStringLiteral("B-7"), QStringLiteral("500"));
    Scan(QStringLiteral("SN-0042"));
    EXPECT_EQ(Bench().SerialField()->text(), QStringLiteral("SN-0042"));
    AnswerMode(CDownloadModeDlg::kFullSpeed);
    AnswerPrompt(true);  // the next module has no serial scanned
    AnswerPrompt(false);
    Window().CommandAction(kCmdDownload)->trigger();
    ASSERT_TRUE(WaitForWorkerEnd());
    ASSERT_TRUE(WaitFor([&] { return Bench().StatusLine()->text().endsWith("本批 2 / 500"); }))
        << Bench().StatusLine()->text().toStdString();
    EXPECT_EQ(Bench().SerialField()->text(), QString());
    // The line under the list now counts the erase time the modules showed.
    EXPECT_TRUE(CPlanView::Of(Window())->Line()->text().contains(QStringLiteral("（擦除按实测 ")))
        << CPlanView::Of(Window())->Line()->text().toStdString();

    auto opened = ProductionRecord::Open(
        {QFile::encodeName(QFileInfo(SettingsPath()).dir().filePath("records.db")).toStdString(),
         {}});
    ASSERT_TRUE(opened.record) << opened.error;
    std::vector<RecordRow> rows;
    std::string error;
    ASSERT_TRUE(opened.record->List({}, rows, error)) << error;
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].serial, "SN-0042");
    EXPECT_EQ(rows[1].serial, "");
    for (const RecordRow& row : rows) {
        EXPECT_EQ(row.operatorName, "王工");
        EXPECT_EQ(row.batch, "B-7");
    }

    EXPECT_TRUE(messages_.isEmpty()) << messages_.join(", ").toStdString();
    Scan(QStringLiteral("SN-0042"));
    EXPECT_TRUE(WaitFor([&] { return !messages_.isEmpty(); }));
    EXPECT_EQ(
        messages_,
        QStringList({QStringLiteral("序列号 SN-0042 在本批已写过（记录 %1）").arg(rows[0].id)}));
}
#endif

}  // namespace
}  // namespace pellrun::testing
