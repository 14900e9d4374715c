/*
 * Shows the settings of all channels in one window and converts between its controls and a
 * configuration block. The constructor creates the controls and then fills them; OnSet collects
 * the list positions for a block to write, and ShowBlock puts a block's values back into the
 * controls. The choices in a play list depend on the channel's input mode, so the list is refilled
 * before a play position is selected. The stop-on-open box follows the change handlers for the
 * operator's selections and ApplyVisibilityRule for a shown block.
 */
#include "gui/channel_set_dlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

#include "core/config/channel_layout.h"
#include "core/config/config_block.h"
#include "gui/controls/dialog_frame.h"
#include "gui/dialog_controls.h"
#include "gui/dialog_units.h"
#include "gui/message_box.h"

namespace pellrun::gui {

namespace {

// A channel frame's title and its top left corner in dialog units.
struct ChannelGroup {
    const char* text;
    int x;
    int y;
};

// Ordered by channel index. The first entry is also the origin from which CreateChannelGroup
// computes every other group's offset.
const std::array<ChannelGroup, kChannelCount> kChannelGroups = {{
    {"第一路", 7, 7},
    {"第二路", 7, 54},
    {"第三路", 7, 101},
    {"第四路", 7, 148},
    {"第五路", 7, 194},
    {"第六路", 178, 7},
    {"第七路", 178, 53},
    {"第八路", 178, 101},
    {"第九路", 178, 147},
    {"第十路", 178, 193},
    {"第十一路", 350, 7},
    {"第十二路", 350, 53},
}};

QString Text(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// Asks with play position 0 and an unticked box, because the mode is needed to fill the play list
// before a play position exists.
InputMode ModeAt(int inputPosition) {
    return ChannelSettingOf({inputPosition, 0, false}).mode;
}

// The texts keep the order of PlayListFor, so a list position has a meaning only together with the
// mode it was filled for.
std::vector<QString> PlayListTexts(InputMode mode) {
    std::vector<QString> texts;
    for (PlayControl control : PlayListFor(mode))
        texts.push_back(Text(PlayControlText(control)));
    return texts;
}

std::vector<QString> InputListTexts() {
    std::vector<QString> texts;
    for (const char* text : kInputModeTexts)
        texts.push_back(Text(text));
    return texts;
}

}  // namespace

CChannelSetDlg::CChannelSetDlg(ModuleController& module, QWidget* parent)
    : CSettingsDlg(module, parent) {
    SetUpDialogFrame(this, QStringLiteral("分路设置"), 521, 251);
    // Has to come first: OnInitDialog fills the lists through pointers that are null until the
    // controls exist.
    CreateControls();
    OnInitDialog();
}

// Created in tab order.
void CChannelSetDlg::CreateControls() {
    for (int channel = 0; channel < kChannelCount; ++channel)
        CreateChannelGroup(channel);
    CreateCommunicationGroup();
    readButton_ = NewDialogButton(this, QStringLiteral("readButton"), QStringLiteral("读取"), 459,
                                  215, 49, 17);
    setButton_ = NewDialogButton(this, QStringLiteral("setButton"), QStringLiteral("设置"), 361,
                                 215, 49, 17);
    connect(readButton_, &QPushButton::clicked, this, &CSettingsDlg::OnRead);
    connect(setButton_, &QPushButton::clicked, this, &CChannelSetDlg::OnSet);
}

// Positions inside a group are those of channel 1's group, moved with the group.
void CChannelSetDlg::CreateChannelGroup(int channel) {
    const ChannelGroup& group = kChannelGroups.at(Index(channel));
    // Index 6 lies at (178, 53), so dx is 171 and dy is 46, and its input list lands at (237, 65)
    // instead of (66, 19).
    const int dx = group.x - kChannelGroups[0].x;
    const int dy = group.y - kChannelGroups[0].y;
    // A little wider and lower than the classic layout, so that "播放不采样" and "断开立刻停止"
    // are shown whole and the frame's title stays above the first row.
    auto* box = new QGroupBox(Text(group.text), this);
    // The frame is a sibling of the controls, not their parent, so their positions count from the
    // dialog's corner. It is created before them and therefore lies beneath them.
    box->setGeometry(DialogUnitRect(group.x, group.y, 170, 45));

    ChannelControls& controls = channels_.at(Index(channel));
    NewDialogLabel(this, QStringLiteral("信号输入方式:"), 11 + dx, 21 + dy, 55, 10);
    // Object names count channels from 1, while the code's index starts at 0.
    controls.input =
        NewDialogList(this, QStringLiteral("inputList%1").arg(channel + 1), 66 + dx, 19 + dy, 86);
    NewDialogLabel(this, QStringLiteral("播放控制:"), 11 + dx, 39 + dy, 40, 10);
    controls.play =
        NewDialogList(this, QStringLiteral("playList%1").arg(channel + 1), 50 + dx, 37 + dy, 61);
    controls.stopOnOpen = new QCheckBox(QStringLiteral("断开立刻停止"), this);
    controls.stopOnOpen->setObjectName(QStringLiteral("stopOnOpenBox%1").arg(channel + 1));
    controls.stopOnOpen->setGeometry(DialogUnitRect(112 + dx, 37 + dy, 66, 11));

    // Selections the dialog makes itself are made with signals blocked, so these run only for
    // the operator's.
    connect(controls.input, &QComboBox::currentIndexChanged, this,
            [this, channel] { OnInputChanged(channel); });
    // The index is captured by value because the connection outlives this call; the local
    // reference `controls` must not be captured by reference.
    connect(controls.play, &QComboBox::currentIndexChanged, this,
            [this, channel] { OnPlayChanged(channel); });
}

void CChannelSetDlg::CreateCommunicationGroup() {
    auto* group = new QGroupBox(QStringLiteral("通讯设置"), this);
    group->setGeometry(DialogUnitRect(350, 102, 165, 90));
    NewDialogLabel(this, QStringLiteral("波特率:"), 354, 125, 32, 10);
    rateList_ = NewDialogList(this, QStringLiteral("rateList"), 386, 122, 76);
    NewDialogLabel(this, QStringLiteral("设备ID:"), 354, 155, 32, 10);
    deviceIdEdit_ = new QLineEdit(this);
    deviceIdEdit_->setObjectName(QStringLiteral("deviceIdEdit"));
    deviceIdEdit_->setGeometry(DialogUnitRect(386, 153, 31, 13));
    NewDialogLabel(this, QStringLiteral("(1-255)"), 424, 156, 40, 10);
}

void CChannelSetDlg::OnInitDialog() {
    for (ChannelControls& controls : channels_) {
        FillList(controls.play, PlayListTexts(InputMode::CloseOnce), 0);
        FillList(controls.input, InputListTexts(), 0);
        // The box stays hidden until a looping input mode is chosen or shown.
        controls.stopOnOpen->hide();
    }
    FillRateList(rateList_, kDefaultRateIndex);
    ShowDeviceIdText(QStringLiteral("1"));
}

// A hidden box is read like a visible one, which is why OnPlayChanged also clears the tick when it
// hides the box.
ChannelPositions CChannelSetDlg::PositionsOf(int channel) const {
    const ChannelControls& controls = channels_.at(Index(channel));
    return {controls.input->currentIndex(), controls.play->currentIndex(),
            controls.stopOnOpen->isChecked()};
}

void CChannelSetDlg::OnInputChanged(int channel) {
    const ChannelControls& controls = channels_.at(Index(channel));
    const InputMode mode = ModeAt(controls.input->currentIndex());
    // Refilling the play list raises no signal, so OnPlayChanged does not run after it and the box
    // has to be set here.
    controls.stopOnOpen->setVisible(IsLooping(mode));
    // The old position belonged to the previous mode's list, so the selection goes back to the
    // first entry.
    FillList(controls.play, PlayListTexts(mode), 0);
}

void CChannelSetDlg::OnPlayChanged(int channel) {
    const ChannelControls& controls = channels_.at(Index(channel));
    const ChannelSetting setting = ChannelSettingOf(PositionsOf(channel));
    // For other modes the box stays as OnInputChanged left it, hidden.
    if (!IsLooping(setting.mode)) return;
    if (setting.play == PlayControl::NoSample) {
        controls.stopOnOpen->hide();
        controls.stopOnOpen->setChecked(false);
    } else {
        controls.stopOnOpen->show();
    }
}

// Works from what the controls hold at the moment, so they must be set before it is called. It is
// narrower than OnPlayChanged, which shows the box for every looping choice but NoSample.
void CChannelSetDlg::ApplyVisibilityRule(int channel) {
    const ChannelSetting setting = ChannelSettingOf(PositionsOf(channel));
    channels_.at(Index(channel))
        .stopOnOpen->setVisible(IsLooping(setting.mode) && setting.play == PlayControl::Preempt);
}

void CChannelSetDlg::OnSet() {
    ChannelPositionsSet positions{};
    for (int channel = 0; channel < kChannelCount; ++channel)
        positions.at(Index(channel)) = PositionsOf(channel);
    const int rate = rateList_->currentIndex();
    // The lambda refers to the local rate and positions, so it may only be called before OnSet
    // returns. It receives the device ID as a byte and supplies the rest from the dialog.
    WriteFields(SettingsLayout::Channels,
                [&](Byte idByte) { return ChannelSettingsBlock(rate, idByte, positions); });
}

void CChannelSetDlg::ShowBlock(const ConfigBlock& block) {
    const ChannelDialogValues values = ChannelDialogValuesOf(block);
    ShowRateOfCode(rateList_, block[1]);
    for (int channel = 0; channel < kChannelCount; ++channel) {
        // Comes before the visibility rule, which reads the positions back from the controls.
        ShowChannel(channel, values.channels.at(Index(channel)));
        ApplyVisibilityRule(channel);
    }
    ShowDeviceIdText(QString::fromStdString(values.idText));
}

void CChannelSetDlg::ShowChannel(int channel, const ChannelPositions& positions) {
    const ChannelControls& controls = channels_.at(Index(channel));
    // Selected without a signal; otherwise OnInputChanged would run as if the operator had made
    // the choice.
    SelectSilently(controls.input, positions.input);
    // The list must hold the new mode's entries before positions.play is selected, since that
    // position counts within them.
    FillList(controls.play, PlayListTexts(ModeAt(positions.input)), 0);
    SelectSilently(controls.play, positions.play);
    controls.stopOnOpen->setChecked(positions.stopOnOpen);
}

// Enter presses a push button that has the focus; anywhere else it ends the dialog. Nothing is
// sent on closing.
void CChannelSetDlg::keyPressEvent(QKeyEvent* event) {
    if (!IsPlainEnter(event)) {
        // Leaves all other keys to QDialog, among them Escape, which closes the dialog.
        QDialog::keyPressEvent(event);
        return;
    }
    if (!ClickFocusedButton(this)) accept();
}

}  // namespace pellrun::gui
