// The bench's entry in the main window, over ui::BenchEntryModel: a line under the capacity line
// with who runs the bench, the batch and its count ("操作员：王工　批次：B-7　本批 312 / 500"), a
// "批次设置…" button for 操作员, 批次/工单 and 目标数量, and the 序列号 field a barcode scanner
// types the next module's serial into (its Enter takes it).
#pragma once

#include <QDialog>
#include <QObject>
#include <QRect>
#include <string>

#include "ui/bench_entry_model.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace pellrun::gui {

class CMainDlg;

inline constexpr int kBenchRowHeight = 26;

// 操作员, 批次/工单 and 目标数量 (empty: none), from the model's entry; 确定 gives the entry.
class CBenchEntryDlg : public QDialog {
    Q_OBJECT
  public:
    CBenchEntryDlg(QWidget* parent, const BenchEntry& entry);
    BenchEntry Entry() const;

  private:
    QLineEdit* operator_;
    QLineEdit* batch_;
    QLineEdit* target_;
};

class CBenchEntryView : public QObject {
    Q_OBJECT
  public:
    // Made when the window is set up: the list gives up a row of its height.
    static CBenchEntryView& AttachTo(CMainDlg& window, const std::string& settingsPath);
    static CBenchEntryView* Of(const CMainDlg& window);

    ui::BenchEntryModel& Model() { return model_; }
    void SetQueries(ui::BenchRecordQueries queries) { model_.SetQueries(std::move(queries)); }
    // Puts the row's controls in `row` (the window's layout calls this).
    void Place(const QRect& row);

    // The next module's serial, no longer pending; the field is cleared on the window thread.
    // Called on the station's thread as the module's pass starts.
    std::string TakeSerial();
    // A module has ended: the batch's count is asked again.
    void ModuleEnded() { model_.RecountBatch(); }

    QLabel* StatusLine() const { return status_; }
    QLineEdit* SerialField() const { return serial_; }
    QPushButton* EntryButton() const { return button_; }
    // The open 批次设置 dialog, or null.
    CBenchEntryDlg* EntryDialog() const { return dialog_; }

  private:
    CBenchEntryView(CMainDlg& window, const std::string& settingsPath);
    void OpenEntryDialog();
    void SerialEntered();
    void Redraw();

    CMainDlg& window_;
    ui::BenchEntryModel model_;
    QLabel* status_ = nullptr;
    QPushButton* button_ = nullptr;
    QLabel* serialLabel_ = nullptr;
    QLineEdit* serial_ = nullptr;
    CBenchEntryDlg* dialog_ = nullptr;
};

}  // namespace pellrun::gui
