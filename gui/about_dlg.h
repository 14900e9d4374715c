// CAboutDlg: the program's name and version.
#pragma once

#include <QDialog>

namespace pellrun::gui {

class CAboutDlg : public QDialog {
    Q_OBJECT
  public:
    explicit CAboutDlg(QWidget* parent = nullptr);
};

}  // namespace pellrun::gui
