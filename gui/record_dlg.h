// CRecordDlg: 任务 → "生产记录". The production record's rows, newest first, filtered by date,
// outcome, port and batch; a line with today's counts and first-pass yield; "导出 CSV". It reads
// through the same core queries as `pellrun-cli record`, a page at a time, so a record of
// 100,000 rows opens at once.
#pragma once

#include <QDialog>
#include <QString>
#include <functional>
#include <memory>
#include <thread>

#include "core/record/production_record.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

namespace pellrun::gui {

class CRecordDlg : public QDialog {
    Q_OBJECT
  public:
    // The dialog reads `record`, which it keeps while it is open.
    explicit CRecordDlg(std::unique_ptr<pellrun::ProductionRecord> record,
                        QWidget* parent = nullptr);
    ~CRecordDlg() override;

    // Reads the rows again with the filters as the controls show them.
    void Apply();
    // Starts writing every row the filters select to `path` (UTF-8 with a byte-order mark, so
    // that spreadsheet programs read the Chinese right) on a thread of its own: a record of
    // years takes seconds. Says how it went in a message when done; "导出 CSV" is disabled
    // meanwhile. False when an export is still running.
    bool ExportCsv(const QString& path);
    // Replaces the file chooser of "导出 CSV" (tests); empty text: cancelled.
    void SetExportChooser(std::function<QString()> chooser) { chooseExport_ = std::move(chooser); }

    // The filter the controls show.
    pellrun::RecordFilter Filter() const;

    QTableView* Table() const { return table_; }
    QLabel* TodayLabel() const { return today_; }  // empty until today's counts are read
    QCheckBox* DateCheck() const { return byDate_; }
    QDateEdit* FromDate() const { return from_; }
    QDateEdit* ToDate() const { return to_; }
    QComboBox* OutcomeBox() const { return outcome_; }
    QLineEdit* PortBox() const { return port_; }
    QLineEdit* BatchBox() const { return batch_; }
    QPushButton* ExportButton() const { return export_; }

  private:
    class TableModel;

    void CreateControls();
    // Today's counts are read on a thread of their own: over a long record they take longer
    // than a window may stall. The line fills in when they are there.
    void StartTodayLine();
    void ShowToday(bool read, const pellrun::RecordCounts& counts, const std::string& error);
    void OnExport();
    void JoinExporter();

    std::unique_ptr<pellrun::ProductionRecord> record_;
    std::unique_ptr<TableModel> model_;
    std::function<QString()> chooseExport_;
    std::thread todayReader_;
    std::thread exporter_;
    QTableView* table_ = nullptr;
    QLabel* today_ = nullptr;
    QCheckBox* byDate_ = nullptr;
    QDateEdit* from_ = nullptr;
    QDateEdit* to_ = nullptr;
    QComboBox* outcome_ = nullptr;
    QLineEdit* port_ = nullptr;
    QLineEdit* batch_ = nullptr;
    QPushButton* export_ = nullptr;
};

}  // namespace pellrun::gui
