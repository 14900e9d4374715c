// CConnectDlg: choose the port, low speed and no handshake before connecting.
#pragma once

#include <QDialog>
#include <QString>

class QCheckBox;
class QComboBox;
class QPushButton;

namespace pellrun::gui {

class CConnectDlg : public QDialog {
    Q_OBJECT
  public:
    explicit CConnectDlg(QWidget* parent = nullptr);

    // Read after a result of 1 (QDialog::Accepted).
    const QString& PortName() const { return portName_; }
    bool LowSpeed() const { return lowSpeed_; }
    bool NoHandshake() const { return noHandshake_; }

    QComboBox* PortList() const { return ports_; }
    QComboBox* ModelList() const { return models_; }
    QCheckBox* LowSpeedBox() const { return lowSpeedBox_; }
    QCheckBox* NoHandshakeBox() const { return noHandshakeBox_; }
    QPushButton* OkButton() const { return ok_; }
    QPushButton* CancelButton() const { return cancel_; }

    // "确定": takes the check boxes; refuses an empty port field.
    void OnOK();

  private:
    void CreateControls();
    void OnInitDialog();
    void ApplyRememberedChoices();

    QString portName_;
    bool lowSpeed_ = false;
    bool noHandshake_ = false;
    QComboBox* models_ = nullptr;
    QComboBox* ports_ = nullptr;
    QCheckBox* lowSpeedBox_ = nullptr;
    QCheckBox* noHandshakeBox_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

}  // namespace pellrun::gui
