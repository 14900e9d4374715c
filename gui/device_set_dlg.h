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
    explicit CDeviceSetDlg(WindowExchanges& module, QWidget* parent = nullptr);

    // "设置".
    void OnSet();
    // OK: takes the edit's text, then ends the dialog.
    void OnOK();

    // Controls; the numbers are those in their object names.
    QComboBox* RateList() const { return rateList_; }
    QComboBox* PlayDoneReplyList() const { return playDoneReplyList_; }
    QComboBox* Rs485PreemptList() const { return rs485PreemptList_; }
    QComboBox* Rs485ReplyList() const { return rs485ReplyList_; }
    QComboBox* RelayModeList() const { return relayModeList_; }

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void ShowBlock(const pellrun::ConfigBlock& block) override;
    ui::DeviceIdField& IdField() override { return model_.id; }
    const ui::DeviceIdField& IdField() const override { return model_.id; }

  private:
    void CreateControls();
    void OnInitDialog();
    // The lists into the model, and the model into the controls.
    void TakePositions();
    void ShowModel();

    ui::DeviceSettingsModel model_;
    QComboBox* relayModeList_ = nullptr;
    QComboBox* rs485PreemptList_ = nullptr;
    QComboBox* rs485ReplyList_ = nullptr;
    QComboBox* playDoneReplyList_ = nullptr;
    QComboBox* rateList_ = nullptr;
};

}  // namespace pellrun::gui
