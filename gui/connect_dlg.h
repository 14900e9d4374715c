// CConnectDlg: choose the port, low speed and no handshake before connecting.
#pragma once

#include <QDialog>
#include <QString>
#include <optional>

#include "ui/connect_model.h"

class QCheckBox;
class QComboBox;
class QPushButton;

namespace pellrun::gui {

class CConnectDlg : public QDialog {
    Q_OBJECT
  public:
    explicit CConnectDlg(QWidget* parent = nullptr);

    // Read after a result of 1 (QDialog::Accepted).
    const ui::ConnectRequest& Request() const { return model_->Request(); }
    QString PortName() const { return QString::fromStdString(Request().portName); }
    bool LowSpeed() const { return model_->LowSpeed(); }
    bool NoHandshake() const { return model_->NoHandshake(); }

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

    std::optional<ui::ConnectDialogModel> model_;
    QComboBox* models_ = nullptr;
    QComboBox* ports_ = nullptr;
    QCheckBox* lowSpeedBox_ = nullptr;
    QCheckBox* noHandshakeBox_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

}  // namespace pellrun::gui
