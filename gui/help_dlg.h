// CHelpDlg: 说明, the daily routine, 低速 and 无握手, and what each failure asks of the
// operator (ui/help_text); closed with its close box or Esc.
#pragma once

#include <QDialog>

namespace pellrun::gui {

class CHelpDlg : public QDialog {
    Q_OBJECT
  public:
    explicit CHelpDlg(QWidget* parent = nullptr);
};

}  // namespace pellrun::gui
