// CDeviceSetDlg: writes and reads the module's configuration block in the device-settings layout
// (serial rate, device ID, the two RS-485 options, the play-done reply and the relay mode).
#pragma once

#include <QString>

#include "core/config/dialog_mapping.h"
#include "gui/settings_dlg.h"

class QComboBox;

namespace pellrun::gui {

class CDeviceSetDlg : public CSettingsDlg {
    Q_OBJECT
  public:
    // Asks the module through `module`, which must outlive the dialog.
    explicit CDeviceSetDlg(ModuleController& module, QWidget* parent = nullptr);

    // "设置".
    void OnSet();
    // OK: takes the edit's text, then ends the dialog.
    void OnOK();

    // What the main window reads after the dialog has closed.
    bool Written() const { return written_; }
    // The ID of the last completed write (0 before any).
    int WrittenDeviceId() const { return writtenDeviceId_; }

    // Controls; the numbers are those in their object names.
    QComboBox* RateList() const { return rateList_; }
    QComboBox* PlayDoneReplyList() const { return playDoneReplyList_; }
    QComboBox* Rs485PreemptList() const { return rs485PreemptList_; }
    QComboBox* Rs485ReplyList() const { return rs485ReplyList_; }
    QComboBox* RelayModeList() const { return relayModeList_; }

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void ShowBlock(const pellrun::ConfigBlock& block) override;

  private:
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
};

}  // namespace pellrun::gui
