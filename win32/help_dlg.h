// CHelpDlg: 说明 (template 144), the daily routine, 低速 and 无握手, and what each failure message
// asks of the operator, as ui::HelpText has them, in a read-only text that scrolls.
#pragma once

#include "win32/dialog_base.h"

namespace pellrun::win32 {

class CHelpDlg : public CDialogBase {
  public:
    CHelpDlg();

  private:
    bool OnInitDialog() override;
};

}  // namespace pellrun::win32
