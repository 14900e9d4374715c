// CPlayTestDlg: 放音测试 (template 141): the module at the window's device ID plays a recording by
// number; the bytes sent and received are shown. What the segment edit takes comes from
// ui::PlayTestModel.
#pragma once

#include "ui/play_test_model.h"
#include "win32/dialog_base.h"
#include "win32/module_exchanges.h"

namespace pellrun::win32 {

class CPlayTestDlg : public CDialogBase {
  public:
    CPlayTestDlg(CModuleExchanges& module, int address);
    const ui::PlayTestModel& Model() const { return model_; }

  private:
    bool OnInitDialog() override;
    bool OnCommand(int id, int code) override;
    void OnCancel() override { End(0); }
    void OnSegmentChanged();
    void OnPlay();
    void ShowSegment();
    void Tell(ui::Text text);

    CModuleExchanges& module_;
    ui::PlayTestModel model_;
};

}  // namespace pellrun::win32
