// CRecordDlg: 任务 → "生产记录". The production record's rows, newest first, filtered by date,
// outcome, port, batch and operator; a footer of counts and first-pass yield over the same
// filter; the report's charts (modules per period by outcome, the yield, failures by cause);
// "导出 CSV" in the Chinese or the machine form, and "生成报表…", which writes the HTML report
// and opens it. A view over ui::RecordPageModel: every query runs off the window thread, so a
// record of years never stalls the window.
#pragma once

#include <QDialog>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>

#include "core/record/production_record.h"

class QChart;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTableView;

namespace pellrun::ui {
class RecordPageModel;
enum class RecordPageChange;
}  // namespace pellrun::ui

namespace pellrun::gui {

class CRecordDlg : public QDialog {
    Q_OBJECT
  public:
    // The dialog reads `record`, which it keeps while it is open.
    explicit CRecordDlg(std::unique_ptr<pellrun::ProductionRecord> record,
                        QWidget* parent = nullptr);
    ~CRecordDlg() override;

    // Reads the rows, the counts and the charts again with the filters as the controls show
    // them; they arrive as the queries end.
    void Apply();
    // A query is under way.
    bool Reading() const;
    // Starts writing every row the filters select to `path` in the form the export box shows.
    // Says how it went in a message when done; "导出 CSV" and "生成报表…" are disabled meanwhile.
    // False when an export or a report is still being written.
    bool ExportCsv(const QString& path);
    // Starts writing the report of the filters to `path`, and opens it when written.
    bool WriteReport(const QString& path);

    // Seams for tests: the file choosers of "导出 CSV" and "生成报表…" (empty text: cancelled),
    // and what opens a written report (by default the desktop's browser).
    void SetExportChooser(std::function<QString()> chooser) { chooseExport_ = std::move(chooser); }
    void SetReportChooser(std::function<QString()> chooser) { chooseReport_ = std::move(chooser); }
    void SetReportOpener(std::function<bool(const QUrl&)> opener) {
        openReport_ = std::move(opener);
    }

    QTableView* Table() const { return table_; }
    QLabel* FooterLabel() const { return footer_; }  // empty until the counts are read
    QLabel* YieldNoteLabel() const { return yieldNote_; }
    QCheckBox* DateCheck() const { return byDate_; }
    QDateEdit* FromDate() const { return from_; }
    QDateEdit* ToDate() const { return to_; }
    QComboBox* OutcomeBox() const { return outcome_; }
    QLineEdit* PortBox() const { return port_; }
    QLineEdit* BatchBox() const { return batch_; }
    QLineEdit* OperatorBox() const { return operator_; }
    QComboBox* PeriodBox() const { return period_; }
    QComboBox* ExportFormBox() const { return exportForm_; }
    QPushButton* ExportButton() const { return export_; }
    QPushButton* ReportButton() const { return report_; }
    QTabWidget* Tabs() const { return tabs_; }
    QChart* PeriodChart() const { return periodChart_; }
    QChart* YieldChart() const { return yieldChart_; }
    QChart* CauseChart() const { return causeChart_; }

  private:
    class TableModel;

    void CreateControls();
    QWidget* CreateCharts();
    void OnChange(pellrun::ui::RecordPageChange change);
    void DrawCharts();
    void OnExport();
    void OnReport();

    std::unique_ptr<pellrun::ui::RecordPageModel> page_;
    std::unique_ptr<TableModel> model_;
    std::function<QString()> chooseExport_;
    std::function<QString()> chooseReport_;
    std::function<bool(const QUrl&)> openReport_;
    QTableView* table_ = nullptr;
    QLabel* footer_ = nullptr;
    QLabel* yieldNote_ = nullptr;
    QLabel* chartYieldNote_ = nullptr;
    QCheckBox* byDate_ = nullptr;
    QDateEdit* from_ = nullptr;
    QDateEdit* to_ = nullptr;
    QComboBox* outcome_ = nullptr;
    QLineEdit* port_ = nullptr;
    QLineEdit* batch_ = nullptr;
    QLineEdit* operator_ = nullptr;
    QComboBox* period_ = nullptr;
    QComboBox* exportForm_ = nullptr;
    QPushButton* export_ = nullptr;
    QPushButton* report_ = nullptr;
    QTabWidget* tabs_ = nullptr;
    QChart* periodChart_ = nullptr;
    QChart* yieldChart_ = nullptr;
    QChart* causeChart_ = nullptr;
    bool chartsStale_ = false;  // counts arrived while 图表 was not shown
};

}  // namespace pellrun::gui
