// The per-channel settings dialog against the virtual module, and the main window's command 32774.
#include "gui/channel_set_dlg.h"

#include <gmock/gmock.h>

#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>

#include "core/config/channel_layout.h"
#include "core/download/station.h"
#include "dialog_fixture.h"
#include "gui/main_dlg.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wav_fixture.h"

namespace {

using namespace pellrun;

using ChannelSetDialogTest = DialogFixture;

// The order matters as much as the texts: the tests choose by index, and positions 1 and 3 are the
// looping modes, which get the shorter play list and the stop box.
const QStringList kInputTexts = {"闭合播放一次", "闭合循环播放", "断开播放一次", "断开循环播放",
                                 "触点变化播放一次"};
// The same index means different things in the two lists: 1 is "抢先播放" here but "播放不采样" in the
// looping list, which has no queue entry.
const QStringList kThreePlayTexts = {"队列播放", "抢先播放", "播放不采样"};
const QStringList kLoopPlayTexts = {"抢先播放", "播放不采样"};
constexpr int kCloseLoop = 1;
constexpr int kOpenOnce = 2;
const QString kDone = QStringLiteral("设置完成");
const QString kReadDone = QStringLiteral("读取完成");

// isHidden() tells whether the box itself was hidden. isVisible() would be false even for a box
// that is offered, as long as the dialog around it has not been shown.
bool BoxShown(const CChannelSetDlg& dialog, int channel) {
    return !dialog.StopOnOpenBox(channel)->isHidden();
}

TEST_F(ChannelSetDialogTest, OpensWithItsGroupsListsAndDefaults) {
    CChannelSetDlg dialog(controller_);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("分路设置"));
    EXPECT_EQ(dialog.size(), QSize(781, 376));
    QStringList groups;
    for (const QGroupBox* group : dialog.findChildren<QGroupBox*>())
        groups << group->title();
    EXPECT_EQ(groups,
              QStringList({"第一路", "第二路", "第三路", "第四路", "第五路", "第六路", "第七路",
                           "第八路", "第九路", "第十路", "第十一路", "第十二路", "通讯设置"}));
    for (int channel = 0; channel < kChannelCount; ++channel) {
        SCOPED_TRACE(channel);
        EXPECT_EQ(ItemTexts(dialog.InputList(channel)), kInputTexts);
        EXPECT_EQ(dialog.InputList(channel)->currentIndex(), 0);
        EXPECT_EQ(ItemTexts(dialog.PlayList(channel)), kThreePlayTexts);
        EXPECT_EQ(dialog.PlayList(channel)->currentIndex(), 0);
        EXPECT_EQ(dialog.StopOnOpenBox(channel)->text(), QStringLiteral("断开立刻停止"));
        EXPECT_FALSE(BoxShown(dialog, channel));
        EXPECT_FALSE(dialog.StopOnOpenBox(channel)->isChecked());
    }
    EXPECT_EQ(ItemTexts(dialog.RateList()),
              QStringList({"4800 BPS", "9600 BPS", "14400 BPS", "19200 BPS", "38400 BPS",
                           "57600 BPS", "115200 BPS"}));
    EXPECT_EQ(dialog.RateList()->currentIndex(), 1);
    EXPECT_EQ(dialog.DeviceIdEdit()->text(), QStringLiteral("1"));
    EXPECT_EQ(dialog.ReadButton()->text(), QStringLiteral("读取"));
    EXPECT_EQ(dialog.SetButton()->text(), QStringLiteral("设置"));
}

// Object names count channels from 1, the accessors from 0: playList12 is PlayList(11).
TEST_F(ChannelSetDialogTest, ControlsCarryTheirIdsAndLieInsideTheDialog) {
    CChannelSetDlg dialog(controller_);
    EXPECT_EQ(dialog.findChild<QComboBox*>("inputList1"), dialog.InputList(0));
    EXPECT_EQ(dialog.findChild<QComboBox*>("playList12"), dialog.PlayList(11));
    EXPECT_EQ(dialog.findChild<QCheckBox*>("stopOnOpenBox8"), dialog.StopOnOpenBox(7));
    // Direct children only, because geometry() is relative to the parent: a combo box inside a
    // group box would be measured in the group's coordinates, not the dialog's.
    for (const QWidget* child : dialog.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        EXPECT_TRUE(dialog.rect().contains(child->geometry()))
            << child->metaObject()->className() << " " << child->objectName().toStdString();
    }
}

TEST_F(ChannelSetDialogTest, CommandOpensTheDialogModally) {
    CMainDlg window;
    bool opened = false;
    // Registered before the command, since trigger() does not return until the modal dialog is
    // closed.
    ActOnModal<CChannelSetDlg>([&opened](CChannelSetDlg& dialog) {
        opened = true;
        QTest::keyClick(&dialog, Qt::Key_Escape);
    });
    window.CommandAction(kCmdChannelSet)->trigger();
    EXPECT_TRUE(opened);
    EXPECT_TRUE(messages_.isEmpty());
}

TEST_F(ChannelSetDialogTest, DefaultsAreWrittenAsThreeCopies32BytesApart) {
    StartModule();
    CChannelSetDlg dialog(controller_);
    QTest::mouseClick(dialog.SetButton(), Qt::LeftButton);
    EXPECT_EQ(messages_, QStringList({kDone}));
    // Byte 0 is the sum of the bytes after it: 0xB8 for 9600 BPS plus 0x01 for the device ID gives
    // 0xB9. The channel defaults encode to zeros.
    const Bytes expected = {0xB9, 0xB8, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    for (std::uint32_t address : {0x00u, 0x20u, 0x40u})
        EXPECT_EQ(SettledFlash(address, expected), expected) << address;
    // A copy is 16 bytes long, so the space between it and the next one at 0x20 must stay erased.
    EXPECT_EQ(Flash(0x10), kErasedCopy);
    EXPECT_FALSE(controller_.RestoreFrame());
}

TEST_F(ChannelSetDialogTest, LoopingChannelWithPreemptAndBox) {
    StartModule();
    CChannelSetDlg dialog(controller_);
    ChooseItem(dialog.RateList(), 6);
    dialog.DeviceIdEdit()->setText("5");
    ChooseItem(dialog.InputList(0), kCloseLoop);
    QTest::mouseClick(dialog.StopOnOpenBox(0), Qt::LeftButton);
    ASSERT_TRUE(dialog.StopOnOpenBox(0)->isChecked());
    QTest::mouseClick(dialog.SetButton(), Qt::LeftButton);
    // The sum is kept modulo 256: 0xFA + 0x05 + 0x80 + 0x80 + 0x10 is 0x20F, stored as 0x0F. For
    // channel 1, the 0x80 in byte 6 is the preempting play control, which came with the looping
    // mode without being chosen, the 0x80 in byte 8 is the stop box, and the 1 in the high nibble
    // of byte 10 is the mode.
    const Bytes expected = {0x0F, 0xFA, 0x05, 0x00, 0x00, 0x00, 0x80, 0x00,
                            0x80, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00};
    EXPECT_EQ(SettledFlash(0, expected), expected);
}

TEST_F(ChannelSetDialogTest, InputModeReplacesThePlayListAndShowsTheBox) {
    CChannelSetDlg dialog(controller_);
    ChooseItem(dialog.InputList(4), kCloseLoop);
    EXPECT_EQ(ItemTexts(dialog.PlayList(4)), kLoopPlayTexts);
    EXPECT_EQ(dialog.PlayList(4)->currentText(), QStringLiteral("抢先播放"));
    EXPECT_TRUE(BoxShown(dialog, 4));

    // Entry 1 is chosen first to show that a selection is not carried over: after the change of
    // mode the refilled list stands at its first entry again.
    ChooseItem(dialog.PlayList(4), 1);
    ChooseItem(dialog.InputList(4), kOpenOnce);
    EXPECT_EQ(ItemTexts(dialog.PlayList(4)), kThreePlayTexts);
    EXPECT_EQ(dialog.PlayList(4)->currentText(), QStringLiteral("队列播放"));
    EXPECT_FALSE(BoxShown(dialog, 4));
    for (int other : {3, 5})
        EXPECT_EQ(ItemTexts(dialog.PlayList(other)), kThreePlayTexts);
}

TEST_F(ChannelSetDialogTest, BoxHiddenByANonLoopingModeStaysCheckedAndIsSent) {
    StartModule();
    CChannelSetDlg dialog(controller_);
    ChooseItem(dialog.InputList(2), kCloseLoop);
    QTest::mouseClick(dialog.StopOnOpenBox(2), Qt::LeftButton);
    // Changing to a non-looping mode hides the box but keeps its check mark, and OnSet() sends the
    // mark whether or not the box can be seen.
    ChooseItem(dialog.InputList(2), kOpenOnce);
    EXPECT_FALSE(BoxShown(dialog, 2));
    EXPECT_TRUE(dialog.StopOnOpenBox(2)->isChecked());
    dialog.OnSet();
    // Channel 3: stop-on-open bit 0x20 in byte 8, mode 2 in the high nibble of byte 11.
    const Bytes expected = WithSum({0xB8, 0x01, 0, 0, 0, 0, 0, 0x20, 0, 0, 0x20, 0, 0, 0, 0});
    EXPECT_EQ(SettledFlash(0, expected), expected);
}

TEST_F(ChannelSetDialogTest, NoSampleHidesAndUnchecksTheBox) {
    CChannelSetDlg dialog(controller_);
    ChooseItem(dialog.InputList(9), 3);  // "断开循环播放"
    QTest::mouseClick(dialog.StopOnOpenBox(9), Qt::LeftButton);
    // Unlike a change of input mode, this choice also clears the mark, so going back to entry 0
    // shows an unchecked box. The input mode loops throughout, which is why the box can return.
    ChooseItem(dialog.PlayList(9), 1);  // "播放不采样"
    EXPECT_FALSE(BoxShown(dialog, 9));
    EXPECT_FALSE(dialog.StopOnOpenBox(9)->isChecked());
    ChooseItem(dialog.PlayList(9), 0);  // "抢先播放"
    EXPECT_TRUE(BoxShown(dialog, 9));
    EXPECT_FALSE(dialog.StopOnOpenBox(9)->isChecked());
}

TEST_F(ChannelSetDialogTest, PlayListOfANonLoopingChannelLeavesTheBoxAlone) {
    CChannelSetDlg dialog(controller_);
    // For a non-looping mode neither no-sample (2) nor preempt (1) brings up the box, although
    // preempt does for a looping one.
    ChooseItem(dialog.PlayList(0), 2);
    EXPECT_FALSE(BoxShown(dialog, 0));
    ChooseItem(dialog.PlayList(0), 1);
    EXPECT_FALSE(BoxShown(dialog, 0));
}

// One ID text and its outcome. The refusal text is compared for refused IDs, idByte for accepted
// ones, where it is byte 2 of the written block.
struct RefusalCase {
    const char* refusal;  // null: accepted
    const char* idText;
    bool refused;
    std::uint8_t idByte;
};

// GoogleTest finds this function through the argument's namespace and prints the ID text for a
// failing case; without it the struct would appear as raw bytes.
void PrintTo(const RefusalCase& c, std::ostream* os) {
    *os << '"' << c.idText << '"';
}

class ChannelSetIdRule : public ChannelSetDialogTest,
                         public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(ChannelSetIdRule, RefusedIdSendsNothingAcceptedIdIsWritten) {
    StartModule();
    CChannelSetDlg dialog(controller_);
    dialog.DeviceIdEdit()->setText(GetParam().idText);
    dialog.OnSet();
    if (GetParam().refused) {
        EXPECT_EQ(messages_, QStringList({QString::fromUtf8(GetParam().refusal)}));
        EXPECT_EQ(Flash(0), kErasedCopy);
    } else {
        EXPECT_EQ(messages_, QStringList({kDone}));
        // The other fields keep their defaults, so the ID and the sum are what vary: for 241, 0xB8
        // + 0xF1 is 0x1A9, stored as 0xA9.
        const Bytes expected = WithSum({0xB8, GetParam().idByte});
        EXPECT_EQ(SettledFlash(0, expected), expected);
    }
}

// The dialog shows each of the rule's two refusals and writes an accepted ID; the rule's every
// case is the window model's and the core's tests.
INSTANTIATE_TEST_SUITE_P(Cases, ChannelSetIdRule,
                         ::testing::Values(RefusalCase{kDeviceIdRefusedText, "240", true, 0},
                                           RefusalCase{kDeviceIdInvalidText, "0xF0", true, 0},
                                           RefusalCase{nullptr, "241", false, 0xF1},
                                           RefusalCase{nullptr, " 7 ", false, 0x07}),
                         [](const ::testing::TestParamInfo<RefusalCase>& param) {
                             return "Case" + std::to_string(param.index);
                         });

// An erased block holds no settings: said so, and no field changes.
TEST_F(ChannelSetDialogTest, ErasedBlockFillsNoField) {
    StartModule();
    CChannelSetDlg dialog(controller_);
    // Moved off its default so that the checks can tell a field left alone from one that was
    // reset.
    ChooseItem(dialog.InputList(0), kCloseLoop);
    QTest::mouseClick(dialog.ReadButton(), Qt::LeftButton);
    EXPECT_EQ(messages_, QStringList({QString::fromUtf8(kNoSettingsText)}));
    EXPECT_EQ(dialog.RateList()->currentText(), QStringLiteral("9600 BPS"));
    EXPECT_EQ(dialog.DeviceIdEdit()->text(), QStringLiteral("1"));
    EXPECT_EQ(dialog.InputList(0)->currentIndex(), kCloseLoop);
    EXPECT_EQ(dialog.InputList(1)->currentIndex(), 0);
}

TEST_F(ChannelSetDialogTest, UnknownBaudCodeIsShownAsSuch) {
    StartModule();
    // 0x42 matches no entry of the rate list. The read still counts as done: the list has no
    // selection, its placeholder names the code, and the ID is filled in as usual.
    PutBlock({0x42, 0x05});
    CChannelSetDlg dialog(controller_);
    QTest::mouseClick(dialog.ReadButton(), Qt::LeftButton);
    EXPECT_EQ(messages_, QStringList({kReadDone}));
    EXPECT_EQ(dialog.RateList()->currentIndex(), -1);
    EXPECT_EQ(dialog.RateList()->placeholderText(), QStringLiteral("未知波特率 0x42"));
    EXPECT_EQ(dialog.DeviceIdEdit()->text(), QStringLiteral("5"));
}

// Twelve channels in every input mode, play control and box state the lists can show.
ChannelSettings VariedChannels() {
    const InputMode modes[] = {InputMode::CloseOnce, InputMode::CloseLoop, InputMode::OpenOnce,
                               InputMode::OpenLoop, InputMode::ChangeOnce};
    ChannelSettings settings{};
    for (int n = 0; n < kChannelCount; ++n) {
        ChannelSetting& setting = settings.at(static_cast<std::size_t>(n));
        // n % 5 walks through the modes and n / 5 through the play controls offered for each: n =
        // 6 is a closing loop with the second entry of its list, no-sample, and n = 10 is
        // close-once with the third. The remainder keeps the index inside the shorter list.
        setting.mode = n == 11 ? InputMode::Unset : modes[n % 5];
        const auto offered = PlayListFor(setting.mode);
        setting.play = offered.at(static_cast<std::size_t>(n / 5) % offered.size());
        // The bit is also on for n = 6 and n = 8, looping channels that do not sample. Choosing
        // no-sample by hand would clear it, so the round trip shows that a read keeps it.
        setting.stopOnOpen = n % 3 != 1;
    }
    return settings;
}

TEST_F(ChannelSetDialogTest, ReadThenWriteSendsTheSameBytes) {
    StartModule();
    const ChannelLayout layout = EncodeChannels(VariedChannels());
    Bytes read = {0xDC, 0x6E};
    read.insert(read.end(), layout.begin(), layout.end());
    PutBlock(read);
    CChannelSetDlg dialog(controller_);
    dialog.OnRead();
    EXPECT_EQ(dialog.DeviceIdEdit()->text(), QStringLiteral("110"));
    EXPECT_EQ(dialog.RateList()->currentText(), QStringLiteral("19200 BPS"));
    // Set by the read, not by the handlers: a no-sample selection survives its input mode.
    EXPECT_EQ(dialog.InputList(6)->currentText(), QStringLiteral("闭合循环播放"));
    EXPECT_EQ(dialog.PlayList(6)->currentText(), QStringLiteral("播放不采样"));
    for (int channel = 0; channel < kChannelCount; ++channel) {
        const ChannelSetting setting = VariedChannels().at(static_cast<std::size_t>(channel));
        EXPECT_EQ(BoxShown(dialog, channel),
                  IsLooping(setting.mode) && setting.play == PlayControl::Preempt)
            << channel;
    }

    module_->WriteFlash(0x000100, {0x00});  // shows that the write erases sector 0 first
    dialog.OnSet();
    EXPECT_EQ(messages_, QStringList({kReadDone, kDone}));
    for (std::uint32_t address : {0x00u, 0x20u, 0x40u})
        EXPECT_EQ(SettledFlash(address, WithSum(read)), WithSum(read)) << address;
    // 0x100 lies beyond the last copy, which starts at 0x40. Programming flash can only clear
    // bits, so a 0x00 that has become 0xFF must have been erased.
    EXPECT_EQ(module_->FlashAt(0x000100, 1), Bytes{0xFF});
}

TEST_F(ChannelSetDialogTest, ReadIdByte240IsShownThenRefused) {
    StartModule();
    // 0xF0 is 240, the ID that may not be set. A read shows it as it is; the rule is applied on
    // writing, so the same field is then refused.
    PutBlock({0xB8, 0xF0});
    CChannelSetDlg dialog(controller_);
    dialog.OnRead();
    EXPECT_EQ(dialog.DeviceIdEdit()->text(), QStringLiteral("240"));
    dialog.OnSet();
    EXPECT_EQ(messages_, QStringList({kReadDone, QString::fromUtf8(kDeviceIdRefusedText)}));
}

// Controls as the operator left them before a read that brings nothing.
void ChangeChannel(CChannelSetDlg& dialog) {
    ChooseItem(dialog.RateList(), 5);
    dialog.DeviceIdEdit()->setText("42");
    ChooseItem(dialog.InputList(1), 3);
    QTest::mouseClick(dialog.StopOnOpenBox(1), Qt::LeftButton);
}

void ExpectChannelUnchanged(const CChannelSetDlg& dialog) {
    EXPECT_EQ(dialog.RateList()->currentIndex(), 5);
    EXPECT_EQ(dialog.DeviceIdEdit()->text(), QStringLiteral("42"));
    EXPECT_EQ(dialog.InputList(1)->currentIndex(), 3);
    EXPECT_EQ(ItemTexts(dialog.PlayList(1)), kLoopPlayTexts);
    EXPECT_TRUE(BoxShown(dialog, 1));
    EXPECT_TRUE(dialog.StopOnOpenBox(1)->isChecked());
    EXPECT_EQ(dialog.InputList(0)->currentIndex(), 0);
}

TEST_F(ChannelSetDialogTest, ShortAnswerIsAFailedReadAndChangesNothing) {
    StartModule({{zelmo::FaultKind::ShortConfigAnswer, 0}});
    CChannelSetDlg dialog(controller_);
    ChangeChannel(dialog);
    dialog.OnRead();
    EXPECT_EQ(messages_, QStringList({QStringLiteral("读取失败")}));
    ExpectChannelUnchanged(dialog);
}

TEST_F(ChannelSetDialogTest, ReadWithoutHandshakeIsSkippedSilently) {
    StartModule();
    noHandshake_ = true;
    CChannelSetDlg dialog(controller_);
    ChangeChannel(dialog);
    dialog.OnRead();
    EXPECT_TRUE(messages_.isEmpty());
    ExpectChannelUnchanged(dialog);
}

TEST_F(ChannelSetDialogTest, WriteWithoutPortIsReportedAsFailed) {
    // No module is started here, so there is nothing to talk to; setting and reading each report
    // the failure in their own words.
    CChannelSetDlg dialog(controller_);
    dialog.OnSet();
    dialog.OnRead();
    EXPECT_EQ(messages_, QStringList({QStringLiteral("设置失败，请检查设备连接"),
                                      QStringLiteral("读取失败")}));
}

TEST_F(ChannelSetDialogTest, EnterInTheIdFieldClosesWithoutSending) {
    StartModule();
    CChannelSetDlg dialog(controller_);
    dialog.show();
    dialog.DeviceIdEdit()->setFocus();
    // Enter accepts the dialog instead of pressing a button, so an Accepted result does not mean
    // that settings were sent: the flash is still erased.
    QTest::keyClick(dialog.DeviceIdEdit(), Qt::Key_Return);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(messages_.isEmpty());
    EXPECT_EQ(Flash(0), kErasedCopy);
}

}  // namespace

namespace {

using namespace pellrun;

// While the download worker waits for a silent module, neither configuration dialog opens.
TEST_F(ChannelSetDialogTest, BothDialogsRefuseWhileADownloadRuns) {
    // A module that gives no answer keeps the worker waiting, so the download is still running
    // when the two commands come.
    StartModule({{zelmo::FaultKind::Silent, 0}});
    port_.CloseComPort();  // the window's own port takes the line
    pellrun::testing::TempFolder folder;
    pellrun::testing::WavLayout wav;
    wav.audio = pellrun::testing::PatternAudio(100);
    const std::vector<std::uint8_t> bytes = WavBytes(wav);
    DownloadJob job;
    job.portPath = module_->PortPath();
    job.folder = folder.Path();
    // An empty job is refused at the start: the job holds one recording.
    job.files.push_back(
        {folder.Write("rec000.wav", bytes), "rec000.wav", static_cast<std::int64_t>(bytes.size())});
    CMainDlg window;
    ASSERT_TRUE(window.DownloadStation().Start(job, {}, false));
    ASSERT_TRUE(window.HasWorker());
    QStringList opened;
    QTimer closer;
    // If a dialog opened after all, trigger() would block in its modal loop. The timer also fires
    // inside that loop, notes the class and closes the dialog, so the test fails with a name
    // instead of hanging.
    QObject::connect(&closer, &QTimer::timeout, [&opened] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            opened << modal->metaObject()->className();
            modal->close();
        }
    });
    closer.start(10);
    window.CommandAction(kCmdDeviceSet)->trigger();
    window.CommandAction(kCmdChannelSet)->trigger();
    window.StopDownloadThread();
    EXPECT_TRUE(opened.isEmpty()) << opened.join(", ").toStdString();
    // Just the first two messages are compared, so one that comes from stopping the download does
    // not disturb the check.
    EXPECT_EQ(messages_.mid(0, 2),
              QStringList({"正在下载，请先停止下载", "正在下载，请先停止下载"}));
}

}  // namespace
