#include "gui/channel_set_dlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>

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

std::vector<QString> Texts(const std::vector<std::string>& texts) {
    std::vector<QString> result;
    for (const std::string& text : texts)
        result.push_back(QString::fromStdString(text));
    return result;
}

}  // namespace

CChannelSetDlg::CChannelSetDlg(WindowExchanges& module, QWidget* parent)
    : CSettingsDlg(module, parent) {
    SetUpDialogFrame(this, QStringLiteral("分路设置"), 521, 251);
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
    const int dx = group.x - kChannelGroups[0].x;
    const int dy = group.y - kChannelGroups[0].y;
    // A little wider and lower than the classic layout, so that "播放不采样" and "断开立刻停止"
    // are shown whole and the frame's title stays above the first row.
    auto* box = new QGroupBox(Text(group.text), this);
    box->setGeometry(DialogUnitRect(group.x, group.y, 170, 45));

    ChannelControls& controls = channels_.at(Index(channel));
    NewDialogLabel(this, QStringLiteral("信号输入方式:"), 11 + dx, 21 + dy, 55, 10);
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
    connect(controls.play, &QComboBox::currentIndexChanged, this,
            [this, channel] { OnPlayChanged(channel); });
    connect(controls.stopOnOpen, &QCheckBox::toggled, this,
            [this, channel](bool checked) { model_.SetStopOnOpen(channel, checked); });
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
    for (int channel = 0; channel < kChannelCount; ++channel) {
        FillList(channels_.at(Index(channel)).input, Texts(ui::ChannelSettingsModel::InputTexts()),
                 0);
        ShowChannel(channel);
    }
    FillRateList(rateList_, model_.rate.position);
    ShowDeviceIdText();
}

void CChannelSetDlg::OnInputChanged(int channel) {
    model_.ChooseInput(channel, channels_.at(Index(channel)).input->currentIndex());
    ShowChannel(channel);
}

void CChannelSetDlg::OnPlayChanged(int channel) {
    model_.ChoosePlay(channel, channels_.at(Index(channel)).play->currentIndex());
    ShowChannel(channel);
}

void CChannelSetDlg::OnSet() {
    model_.rate.position = rateList_->currentIndex();
    WriteFields(ui::SettingsLayout::Channels, [this] { return model_.PlanWrite(); });
}

void CChannelSetDlg::ShowBlock(const ConfigBlock& block) {
    model_.Fill(block);
    rateList_->setPlaceholderText(QString::fromStdString(model_.rate.unknownText));
    SelectSilently(rateList_, model_.rate.position);
    for (int channel = 0; channel < kChannelCount; ++channel)
        ShowChannel(channel);
    ShowDeviceIdText();
}

// The channel's lists and box as its model holds them, without running the operator's handlers.
void CChannelSetDlg::ShowChannel(int channel) {
    const ChannelControls& controls = channels_.at(Index(channel));
    const ui::ChannelFields& fields = model_.Channel(channel);
    SelectSilently(controls.input, fields.positions.input);
    const std::vector<QString> playTexts = Texts(model_.PlayTexts(channel));
    std::vector<QString> shown;
    for (int i = 0; i < controls.play->count(); ++i)
        shown.push_back(controls.play->itemText(i));
    if (shown != playTexts) FillList(controls.play, playTexts, fields.positions.play);
    SelectSilently(controls.play, fields.positions.play);
    const QSignalBlocker blocker(controls.stopOnOpen);
    controls.stopOnOpen->setChecked(fields.positions.stopOnOpen);
    controls.stopOnOpen->setVisible(fields.stopOnOpenVisible);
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
