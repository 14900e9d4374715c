// CNewJobDlg: 新建作业… asks the job's name and the device IDs its modules take; the folder and
// the settings are the window's, and the dialog says which settings it saves.
#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;

namespace pellrun::gui {

class CNewJobDlg : public QDialog {
    Q_OBJECT
  public:
    // `name`: the suggested name (the folder's); `settings`: what the job will hold.
    CNewJobDlg(const QString& name, const QString& settings, QWidget* parent = nullptr);

    QString Name() const;
    // "5-20", or empty: every module gets the settings' one ID.
    QString Ids() const;

    QLineEdit* NameEdit() const { return name_; }
    QLineEdit* IdsEdit() const { return ids_; }
    QLabel* SettingsLabel() const { return settings_; }
    QPushButton* OkButton() const { return ok_; }

  private:
    QLineEdit* name_ = nullptr;
    QLineEdit* ids_ = nullptr;
    QLabel* settings_ = nullptr;
    QPushButton* ok_ = nullptr;
};

}  // namespace pellrun::gui
