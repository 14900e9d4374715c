// CAboutDlg: the program's name, its version and the build it comes from.
#pragma once

#include <QDialog>
#include <QString>

namespace pellrun::gui {

// "Pellrun 版本 1.2.0（构建 3f2a9c1）".
QString VersionText();

class CAboutDlg : public QDialog {
    Q_OBJECT
  public:
    explicit CAboutDlg(QWidget* parent = nullptr);
};

}  // namespace pellrun::gui
