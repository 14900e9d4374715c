// CHelpDlg: the names of the operations; closed with its close box or Esc.
#pragma once

#include <QDialog>

namespace pellrun::gui {

class CHelpDlg : public QDialog {
    Q_OBJECT
  public:
    explicit CHelpDlg(QWidget* parent = nullptr);
};

}  // namespace pellrun::gui
