// CDeviceSetDlg: writes and reads the module's configuration block in the device-settings layout
// (serial rate, device ID, the two RS-485 options, the play-done reply and the relay mode).
#pragma once

#include <QDialog>
#include <QString>

#include "core/config/dialog_mapping.h"

class QComboBox;
class QLineEdit;
class QPushButton;

namespace pellrun {
class SerialPort;
}

namespace pellrun::gui {

class CDeviceSetDlg : public QDialog {
    Q_OBJECT
  public:
    // Talks to the module through `port`, which must outlive the dialog.
    explicit CDeviceSetDlg(pellrun::SerialPort& port, QWidget* parent = nullptr);

    // Button handlers: "设置" and "读取".
    void OnSet();
    void OnRead();
    // Reads the module's block into the fields when the dialog opens on a connected module.
    void FillFromModule();
    // OK: takes the edit's text, then ends the dialog.
    void OnOK();

    // What the main window reads after the dialog has closed.
    bool Written() const { return written_; }
    const QString& DeviceIdText() const { return deviceIdText_; }
    // The ID of the last completed write (0 before any).
    int WrittenDeviceId() const { return writtenDeviceId_; }

    // Controls; the numbers are those in their object names.
    QComboBox* RateList() const { return rateList_; }
    QComboBox* PlayDoneReplyList() const { return playDoneReplyList_; }
    QComboBox* Rs485PreemptList() const { return rs485PreemptList_; }
    QComboBox* Rs485ReplyList() const { return rs485ReplyList_; }
    QComboBox* RelayModeList() const { return relayModeList_; }
    QLineEdit* DeviceIdEdit() const { return deviceIdEdit_; }
    QPushButton* SetButton() const { return setButton_; }
    QPushButton* ReadButton() const { return readButton_; }

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    // Reads the block and shows it in the fields; no message.
    pellrun::ConfigReadStatus ReadFromModule();
    pellrun::SerialPort& port_;
    void CreateControls();
    void OnInitDialog();
    pellrun::DeviceSettingsPositions Positions() const;
    void ShowPositions(const pellrun::DeviceSettingsPositions& positions);

    bool written_ = false;
    int writtenDeviceId_ = 0;
    QComboBox* relayModeList_ = nullptr;
    QComboBox* rs485PreemptList_ = nullptr;
    QComboBox* rs485ReplyList_ = nullptr;
    QComboBox* playDoneReplyList_ = nullptr;
    QComboBox* rateList_ = nullptr;
    QString deviceIdText_;

    QLineEdit* deviceIdEdit_ = nullptr;
    QPushButton* setButton_ = nullptr;
    QPushButton* readButton_ = nullptr;
};

}  // namespace pellrun::gui
