// CNewJobDlg: 新建作业… (template 170) asks the job's name and the device IDs its modules take;
// the folder and the settings are the main window's, and the dialog says which settings it saves.
#pragma once

#include <string>

#include "win32/dialog_base.h"

namespace pellrun::win32 {

class CNewJobDlg : public CDialogBase {
  public:
    // `name`: the suggested name (the folder's); `settings`: what the job will hold.
    CNewJobDlg(std::string name, std::string settings);

    bool Accepted() const { return accepted_; }
    // Both trimmed of blanks; empty IDs: every module gets the settings' one ID.
    const std::string& Name() const { return name_; }
    const std::string& Ids() const { return ids_; }

  private:
    bool OnInitDialog() override;
    void OnOk();

    std::string name_;
    std::string settings_;
    std::string ids_;
    bool accepted_ = false;
};

}  // namespace pellrun::win32
