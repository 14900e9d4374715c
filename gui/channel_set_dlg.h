// CChannelSetDlg ("分路设置"): each of the twelve channels' input mode, play control and
// stop-on-open box, with the serial rate and device ID, written to and read from the module's
// configuration block in the per-channel layout.
#pragma once

#include <array>

#include "core/config/dialog_mapping.h"
#include "gui/settings_dlg.h"

class QCheckBox;
class QComboBox;

namespace pellrun::gui {

class CChannelSetDlg : public CSettingsDlg {
    Q_OBJECT
  public:
    // Asks the module through `module`, which must outlive the dialog.
    explicit CChannelSetDlg(WindowExchanges& module, QWidget* parent = nullptr);

    // "设置".
    void OnSet();
    // The operator's new selection in a channel's input or play list (channel index 0 to 11).
    void OnInputChanged(int channel);
    void OnPlayChanged(int channel);

    // Controls of channel index 0 to 11, and the others; the numbers are those in their object
    // names.
    QComboBox* InputList(int channel) const { return channels_.at(Index(channel)).input; }
    QComboBox* PlayList(int channel) const { return channels_.at(Index(channel)).play; }
    QCheckBox* StopOnOpenBox(int channel) const { return channels_.at(Index(channel)).stopOnOpen; }
    QComboBox* RateList() const { return rateList_; }

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void ShowBlock(const pellrun::ConfigBlock& block) override;
    ui::DeviceIdField& IdField() override { return model_.id; }
    const ui::DeviceIdField& IdField() const override { return model_.id; }

  private:
    struct ChannelControls {
        QComboBox* input = nullptr;
        QComboBox* play = nullptr;
        QCheckBox* stopOnOpen = nullptr;
    };

    static std::size_t Index(int channel) { return static_cast<std::size_t>(channel); }
    void CreateControls();
    void CreateChannelGroup(int channel);
    void CreateCommunicationGroup();
    void OnInitDialog();
    void ShowChannel(int channel);

    ui::ChannelSettingsModel model_;
    std::array<ChannelControls, pellrun::kChannelCount> channels_{};
    QComboBox* rateList_ = nullptr;
};

}  // namespace pellrun::gui
