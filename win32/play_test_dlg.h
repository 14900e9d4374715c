// CPlayTestDlg: 放音测试 (template 141): the module at the window's device ID plays a recording by
// number; the bytes sent and received are shown. What the segment edit takes comes from
// ui::PlayTestModel.
#pragma once

#include "ui/play_test_model.h"
#include "win32/module_exchanges.h"
#include "win32/win32_api.h"

namespace pellrun::win32 {

class CPlayTestDlg {
  public:
    CPlayTestDlg(CModuleExchanges& module, int address);
    ~CPlayTestDlg();
    CPlayTestDlg(const CPlayTestDlg&) = delete;
    CPlayTestDlg& operator=(const CPlayTestDlg&) = delete;

    int RunModal(HWND owner);
    // Opens the dialog without a loop of its own, for a caller that dispatches (tests).
    HWND Create(HWND owner);
    HWND Handle() const { return window_; }
    bool Ended() const { return ended_; }
    const ui::PlayTestModel& Model() const { return model_; }

  private:
    static INT_PTR CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    INT_PTR Handle(UINT message, WPARAM wParam);
    void OnSegmentChanged();
    void OnPlay();
    void ShowSegment();
    void Tell(ui::Text text);
    void End(int result);

    CModuleExchanges& module_;
    ui::PlayTestModel model_;
    HWND window_ = nullptr;
    bool modal_ = false;
    bool ended_ = false;
};

}  // namespace pellrun::win32
