// The bench's entry in the main window, over ui::BenchEntryModel: a row under the recording list
// with who runs the bench, the batch and its count ("操作员：王工　批次：B-7　本批 312 / 500"),
// a "批次设置…" button for 操作员, 批次/工单 and 目标数量 (template 170), and the 序列号 field a
// barcode scanner types the next module's serial into and ends with Enter.
#pragma once

#include <functional>
#include <string>

#include "ui/background_worker.h"
#include "ui/bench_entry_model.h"
#include "win32/dialog_base.h"

namespace pellrun {
class ProductionRecord;
}

namespace pellrun::win32 {

// 批次设置 (template 170): 操作员, 批次/工单 and 目标数量 (empty: none), from the entry it opens
// with; 确定 takes a target only as the model reads it.
class CBenchEntryDlg : public CDialogBase {
  public:
    explicit CBenchEntryDlg(BenchEntry entry);
    // What 确定 took.
    const BenchEntry& Entry() const { return entry_; }

  private:
    bool OnInitDialog() override;
    void OnOk();

    BenchEntry entry_;
};

class CBenchEntryView {
  public:
    // `record` gives the production record (null: none), on the window thread; `post` runs an
    // event on the window thread.
    CBenchEntryView(std::string settingsPath, ui::BackgroundWorker::Post post,
                    std::function<ProductionRecord*()> record);
    ~CBenchEntryView();
    CBenchEntryView(const CBenchEntryView&) = delete;
    CBenchEntryView& operator=(const CBenchEntryView&) = delete;

    // Makes the row's controls in `window`, in the window's font.
    void Create(HWND window);
    // Puts them in `row` (client pixels); `scaled` turns a 96-dpi length into the window's.
    void Place(const RECT& row, const std::function<int(int)>& scaled);
    // A command of the main window: true when it was the row's.
    bool OnCommand(int id);

    ui::BenchEntryModel& Model() { return model_; }
    // The next module's serial, no longer pending; the field follows on the window thread.
    // Called on the station's thread as the module's pass starts.
    std::string TakeSerial();
    // The batch's count is asked again (a module was counted).
    void RecountBatch() { model_.RecountBatch(); }

  private:
    void OpenEntryDialog();
    void SerialEntered();
    void Redraw();
    ui::BenchRecordQueries RecordQueries();

    ui::BenchEntryModel model_;
    ui::BackgroundWorker::Post post_;
    std::function<ProductionRecord*()> record_;
    HWND window_ = nullptr;
    HWND status_ = nullptr;
    HWND button_ = nullptr;
    HWND serialLabel_ = nullptr;
    HWND serial_ = nullptr;
    // Last, so it ends first: the record is asked on its thread, never on the window's.
    ui::BackgroundWorker worker_;
};

}  // namespace pellrun::win32
