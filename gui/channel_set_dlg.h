// CChannelSetDlg ("分路设置"): each of the twelve channels' input mode, play control and
// stop-on-open box, with the serial rate and device ID, written to and read from the module's
// configuration block in the per-channel layout.
#pragma once

#include <QDialog>
#include <QString>
#include <array>

#include "core/config/dialog_mapping.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace pellrun {
class SerialPort;
}

namespace pellrun::gui {

class CChannelSetDlg : public QDialog {
    Q_OBJECT
  public:
    // Talks to the module through `port`, which must outlive the dialog.
    explicit CChannelSetDlg(pellrun::SerialPort& port, QWidget* parent = nullptr);

    // Button handlers: "设置" and "读取".
    void OnSet();
    void OnRead();
    // Reads the module's block into the fields when the dialog opens on a connected module.
    void FillFromModule();
    // The operator's new selection in a channel's input or play list (channel index 0 to 11).
    void OnInputChanged(int channel);
    void OnPlayChanged(int channel);

    // The device-ID text as last exchanged with the edit.
    const QString& DeviceIdText() const { return deviceIdText_; }

    // Controls of channel index 0 to 11, and the others; the numbers are those in their object
    // names.
    QComboBox* InputList(int channel) const { return channels_.at(Index(channel)).input; }
    QComboBox* PlayList(int channel) const { return channels_.at(Index(channel)).play; }
    QCheckBox* StopOnOpenBox(int channel) const { return channels_.at(Index(channel)).stopOnOpen; }
    QComboBox* RateList() const { return rateList_; }
    QLineEdit* DeviceIdEdit() const { return deviceIdEdit_; }
    QPushButton* ReadButton() const { return readButton_; }
    QPushButton* SetButton() const { return setButton_; }

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    // Reads the block and shows it in the fields; no message.
    pellrun::ConfigReadStatus ReadFromModule();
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
    pellrun::ChannelPositions PositionsOf(int channel) const;
    void ShowChannel(int channel, const pellrun::ChannelPositions& positions);
    // Shows the stop-on-open box only while the channel loops with pre-empt.
    void ApplyVisibilityRule(int channel);

    std::array<ChannelControls, pellrun::kChannelCount> channels_{};
    QComboBox* rateList_ = nullptr;
    QLineEdit* deviceIdEdit_ = nullptr;
    QPushButton* readButton_ = nullptr;
    QPushButton* setButton_ = nullptr;
    pellrun::SerialPort& port_;
    QString deviceIdText_;
};

}  // namespace pellrun::gui
