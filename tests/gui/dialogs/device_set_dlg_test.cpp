// The device settings dialog against the virtual module, and the main window's command 32773.
#include "gui/device_set_dlg.h"

#include <gmock/gmock.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "dialog_fixture.h"
#include "gui/main_dlg.h"

namespace {

using namespace pellrun;

using DeviceSetDialogTest = DialogFixture;

// A whole 16-byte block for the dialog's opening state, sum first: 0xB8 + 0x01 + 0x00 + 0x01 +
// 0x01 = 0xBB. Byte 1 carries the 9600 BPS choice and byte 2 the device ID. It is written out by
// hand, so tests using it do not depend on the program's own sum.
const Bytes kDefaultBlock = {0xBB, 0xB8, 0x01, 0x00, 0x01, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

// The selected positions of the five lists. The tests fill it by position and the fields are all
// int, so reordering them would still compile and silently shift every expected value.
struct ListState {
    int rate, playDoneReply, rs485Preempt, rs485Reply, relayMode;
    bool operator==(const ListState&) const = default;
};

// An index of -1 means that nothing is selected, which a read can cause for the rate list.
ListState ListsOf(const CDeviceSetDlg& dialog) {
    return {dialog.RateList()->currentIndex(), dialog.PlayDoneReplyList()->currentIndex(),
            dialog.Rs485PreemptList()->currentIndex(), dialog.Rs485ReplyList()->currentIndex(),
            dialog.RelayModeList()->currentIndex()};
}

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ListState. A failed comparison then shows the five positions.
void PrintTo(const ListState& s, std::ostream* os) {
    *os << "{" << s.rate << "," << s.playDoneReply << "," << s.rs485Preempt << "," << s.rs485Reply
        << "," << s.relayMode << "}";
}

TEST_F(DeviceSetDialogTest, OpensWithItsListsAndDefaults) {
    CDeviceSetDlg dialog(controller_);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("设置"));
    EXPECT_EQ(dialog.size(), QSize(381, 235));
    EXPECT_EQ(ItemTexts(dialog.RateList()),
              QStringList({"4800 BPS", "9600 BPS", "14400 BPS", "19200 BPS", "38400 BPS",
                           "57600 BPS", "115200 BPS"}));
    for (const QComboBox* list :
         {dialog.PlayDoneReplyList(), dialog.Rs485PreemptList(), dialog.Rs485ReplyList()}) {
        EXPECT_EQ(ItemTexts(list), QStringList({"是", "否"}));
    }
    EXPECT_EQ(ItemTexts(dialog.RelayModeList()), QStringList({"自动", "可控"}));
    // These positions are the ones kDefaultBlock encodes: "是" at position 0 is stored as 0x01 and
    // "否" at position 1 as 0x00.
    EXPECT_EQ(ListsOf(dialog), (ListState{1, 1, 0, 0, 0}));
    // The edit shows what is typed, while DeviceIdText holds the value last exchanged with it.
    // They agree on opening, but several tests below rely on them drifting apart.
    EXPECT_EQ(dialog.DeviceIdEdit()->text(), QStringLiteral("1"));
    EXPECT_EQ(dialog.DeviceIdText(), QStringLiteral("1"));
    EXPECT_FALSE(dialog.Written());
    EXPECT_EQ(dialog.SetButton()->text(), QStringLiteral("设置"));
    EXPECT_EQ(dialog.ReadButton()->text(), QStringLiteral("读取"));
}

TEST_F(DeviceSetDialogTest, EveryControlLiesInsideTheDialog) {
    CDeviceSetDlg dialog(controller_);
    // geometry() is relative to a widget's own parent, so only direct children can be compared
    // with the dialog's rect.
    for (const QWidget* child : dialog.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        EXPECT_TRUE(dialog.rect().contains(child->geometry()))
            << child->metaObject()->className() << " " << child->objectName().toStdString();
    }
}

// Opening and pressing "设置" at once, through the main window's command.
TEST_F(DeviceSetDialogTest, DefaultsAreWrittenAndTheWindowAdoptsId1) {
    StartModule();
    CMainDlg window;
    HandPortTo(window);
    // Any ID other than the dialog's default of 1 will do here, so that adopting it shows as a
    // change.
    window.SetCurrentDeviceId(9);
    // Has to be queued before the command is triggered: the command returns only after the dialog
    // has closed, and the queued step runs inside the dialog's own event loop.
    ActOnModal<CDeviceSetDlg>([](CDeviceSetDlg& dialog) {
        QTest::mouseClick(dialog.SetButton(), Qt::LeftButton);
        QTest::keyClick(&dialog, Qt::Key_Escape);
    });
    window.CommandAction(kCmdDeviceSet)->trigger();

    EXPECT_THAT(messages_, ::testing::ElementsAre(QStringLiteral("设置完成")));
    EXPECT_EQ(captions_.value(0), ApplicationTitle());
    // The write leaves three identical 16-byte copies back to back. SettledFlash waits for each,
    // because the module may still be taking frames after the write has returned.
    for (std::uint32_t address : {0x00u, 0x10u, 0x20u})
        EXPECT_EQ(SettledFlash(address, kDefaultBlock), kDefaultBlock) << address;
    // The frame kept for a later restore is these 8 bytes followed by the 16 of the block, 24 in
    // all.
    Bytes frame = {0xC0, 0x06, 0x18, 0x03, 0x02, 0x00, 0x00, 0x00};
    frame.insert(frame.end(), kDefaultBlock.begin(), kDefaultBlock.end());
    const std::optional<ConfigFrame> held = window.Module().RestoreFrame();
    ASSERT_TRUE(held);
    EXPECT_EQ(Bytes(held->begin(), held->end()), frame);
    EXPECT_EQ(window.CurrentDeviceId(), 1);
}

// What the operator does in one run of the dialog, and the device ID the window then holds
// (it held 9 before).
struct CloseCase {
    // Also becomes the test's name suffix, so it must be unique within the suite and consist of
    // letters and digits.
    const char* name;
    std::vector<std::function<void(CDeviceSetDlg&)>> steps;
    QStringList messages;
    int deviceId;
};

// Only the pointer is captured and the step runs much later, so the text must outlive the case;
// string literals do. setText changes the edit without exchanging it.
std::function<void(CDeviceSetDlg&)> Type(const char* text) {
    return [text](CDeviceSetDlg& dialog) { dialog.DeviceIdEdit()->setText(text); };
}
void PressSet(CDeviceSetDlg& dialog) {
    QTest::mouseClick(dialog.SetButton(), Qt::LeftButton);
}
void PressRead(CDeviceSetDlg& dialog) {
    QTest::mouseClick(dialog.ReadButton(), Qt::LeftButton);
}
// Return in the edit exchanges the typed text and closes the dialog, unlike Esc and the close box,
// which leave the last exchanged value in place.
void PressEnterInEdit(CDeviceSetDlg& dialog) {
    dialog.DeviceIdEdit()->setFocus();
    QTest::keyClick(dialog.DeviceIdEdit(), Qt::Key_Return);
}
void PressEsc(CDeviceSetDlg& dialog) {
    QTest::keyClick(&dialog, Qt::Key_Escape);
}
void CloseBox(CDeviceSetDlg& dialog) {
    dialog.close();
}

const QString kDone = QStringLiteral("设置完成");
const QString kRefused = QString::fromUtf8(kDeviceIdRefusedText);
const QString kInvalid = QString::fromUtf8(kDeviceIdInvalidText);

void PrintTo(const CloseCase& c, std::ostream* os) {
    *os << c.name;
}

class DeviceSetClosing : public DeviceSetDialogTest,
                         public ::testing::WithParamInterface<CloseCase> {};

// The window addresses only an ID the module was given: neither a text typed after a write nor
// one refused after it.
TEST_P(DeviceSetClosing, WindowAdoptsOnlyAWrittenId) {
    StartModule();
    CMainDlg window;
    HandPortTo(window);
    window.SetCurrentDeviceId(9);
    const CloseCase& c = GetParam();
    ActOnModal<CDeviceSetDlg>([&c](CDeviceSetDlg& dialog) {
        for (const auto& step : c.steps) {
            ASSERT_TRUE(dialog.isVisible());
            step(dialog);
        }
        EXPECT_FALSE(dialog.isVisible()) << "the last step closes the dialog";
    });
    window.OnDeviceSet();
    EXPECT_EQ(messages_, c.messages);
    EXPECT_EQ(window.CurrentDeviceId(), c.deviceId);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DeviceSetClosing,
    ::testing::Values(
        CloseCase{"WriteThenEsc", {Type("5"), PressSet, Type("7"), PressEsc}, {kDone}, 5},
        CloseCase{"WriteThenEnter", {Type("5"), PressSet, Type("7"), PressEnterInEdit}, {kDone}, 5},
        CloseCase{"WriteThenCloseBox", {Type("5"), PressSet, Type("7"), CloseBox}, {kDone}, 5},
        CloseCase{"NoWriteThenEnter", {Type("7"), PressEnterInEdit}, {}, 9},
        CloseCase{"Refused", {Type("240"), PressSet, PressEsc}, {kRefused}, 9},
        CloseCase{"RefusedAfterAWrite",
                  {Type("5"), PressSet, Type("240"), PressSet, PressEsc},
                  {kDone, kRefused},
                  5},
        CloseCase{"NotAnId", {Type("300"), PressSet, PressEsc}, {kInvalid}, 9},
        CloseCase{"NotAnIdAfterAWrite",
                  {Type("5"), PressSet, Type("300"), PressSet, PressEsc},
                  {kDone, kInvalid},
                  5},
        CloseCase{
            "ReadWithoutWrite", {PressRead, PressEsc}, {QString::fromUtf8(kNoSettingsText)}, 9}),
    [](const ::testing::TestParamInfo<CloseCase>& param) { return param.param.name; });

TEST_F(DeviceSetDialogTest, RefusedIdSendsNothing) {
    StartModule();
    CDeviceSetDlg dialog(controller_);
    // Only the plain 240 gets the refusal text; the rest count as no ID at all. Cut to one byte,
    // 496 and -16 would both become 240 and 256 would become 0, and a lenient parse would take 240
    // from " +0240abc", so the check must see the full text.
    for (const char* text : {"240", " +0240abc", "496", "-16", "256", "abc", "", "0"}) {
        dialog.DeviceIdEdit()->setText(text);
        dialog.OnSet();
    }
    EXPECT_EQ(messages_, QStringList({kRefused, kInvalid, kInvalid, kInvalid, kInvalid, kInvalid,
                                      kInvalid, kInvalid}));
    EXPECT_FALSE(dialog.Written());
    // No longer the opening 1: pressing the button exchanged the field for this last text although
    // the ID was turned down.
    EXPECT_EQ(dialog.DeviceIdText(), QStringLiteral("0"));
    EXPECT_EQ(Flash(0), kErasedCopy);
    EXPECT_FALSE(controller_.RestoreFrame());
}

// "设置" reads the first copy back and writes it once more when it differs; a cell that cannot
// be programmed (the ID's) fails the write, which then sets neither the written flag nor the last
// frame.
TEST_F(DeviceSetDialogTest, GarbledWriteSaysSoAndCountsForNothing) {
    // Address 2 is byte 2 of the first copy, the device ID.
    StartModule({{zelmo::FaultKind::StuckByte, 2}});
    CDeviceSetDlg dialog(controller_);
    dialog.DeviceIdEdit()->setText("5");
    dialog.OnSet();
    EXPECT_EQ(messages_, QStringList({QString::fromUtf8(kWriteDiffersText)}));
    EXPECT_FALSE(dialog.Written());
    EXPECT_FALSE(controller_.RestoreFrame());
}

TEST_F(DeviceSetDialogTest, EnterOnAFocusedButtonPressesIt) {
    StartModule();
    CDeviceSetDlg dialog(controller_);
    dialog.show();
    dialog.SetButton()->setFocus();
    QTest::keyClick(dialog.SetButton(), Qt::Key_Return);
    // Return on the button must not act like Return in the edit, which closes the dialog.
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(messages_, QStringList({kDone}));
    EXPECT_EQ(SettledFlash(0, kDefaultBlock), kDefaultBlock);
}

TEST_F(DeviceSetDialogTest, ChosenListsReachTheBlock) {
    StartModule();
    CDeviceSetDlg dialog(controller_);
    ChooseItem(dialog.RateList(), 6);
    ChooseItem(dialog.PlayDoneReplyList(), 0);
    ChooseItem(dialog.RelayModeList(), 1);
    dialog.DeviceIdEdit()->setText("200");
    dialog.OnSet();
    // Position 6 gives 0xFA and ID 200 gives 0xC8; the two RS485 lists stay at "是", hence 0x01.
    // WithSum puts the sum in front.
    const Bytes expected = WithSum({0xFA, 0xC8, 0x01, 0x01, 0x01, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(SettledFlash(0, expected), expected);
    // WithSum uses the program's BlockSum, so a fault there would go unnoticed in the comparison
    // above. The literal pins it: 0xFA + 0xC8 + 4 × 0x01 = 0x1C6, of which the low byte is kept.
    EXPECT_EQ(expected[0], 0xC6);
    EXPECT_TRUE(dialog.Written());
}

struct ReadCase {
    const char* name;
    // May be shorter than 15 bytes, as WithSum leaves the rest zero, but never longer, since it
    // copies without a bounds check.
    Bytes bytes1To15;
    ListState lists;
    const char* idText;
};

void PrintTo(const ReadCase& c, std::ostream* os) {
    *os << c.name;
}

class DeviceSetRead : public DeviceSetDialogTest, public ::testing::WithParamInterface<ReadCase> {};

// A read fills both the edit and the exchanged ID, yet it is no write: the written flag and the
// frame to restore stay untouched.
TEST_P(DeviceSetRead, FillsEveryField) {
    StartModule();
    PutBlock(GetParam().bytes1To15);
    CDeviceSetDlg dialog(controller_);
    dialog.OnRead();
    EXPECT_EQ(messages_, QStringList({QStringLiteral("读取完成")}));
    EXPECT_EQ(ListsOf(dialog), GetParam().lists);
    EXPECT_EQ(dialog.DeviceIdEdit()->text(), QString::fromUtf8(GetParam().idText));
    EXPECT_EQ(dialog.DeviceIdText(), QString::fromUtf8(GetParam().idText));
    EXPECT_FALSE(dialog.Written());
    EXPECT_FALSE(controller_.RestoreFrame());
}

// In OddBytes the option bytes of 0x02 count as off, not as on: the lists show "否" (1) and the
// relay mode 0. Only 0x01 selects the other choice, as AllOptionsSet shows.
INSTANTIATE_TEST_SUITE_P(
    Cases, DeviceSetRead,
    ::testing::Values(
        ReadCase{"OddBytes", {0xFF, 0xC8, 0x02, 0x00, 0x02, 0x02}, {-1, 1, 1, 1, 0}, "200"},
        ReadCase{"AllOptionsSet", {0xFA, 0x05, 0x01, 0x01, 0x01, 0x01}, {6, 0, 0, 0, 1}, "5"}),
    [](const ::testing::TestParamInfo<ReadCase>& param) { return param.param.name; });

TEST_F(DeviceSetDialogTest, ReadOfAnErasedBlockOrAStrangeAnswerFillsNoField) {
    StartModule();
    CDeviceSetDlg dialog(controller_);
    dialog.DeviceIdEdit()->setText("33");
    dialog.OnRead();  // the module's block is erased
    EXPECT_EQ(messages_, QStringList({QString::fromUtf8(kNoSettingsText)}));
    EXPECT_EQ(ListsOf(dialog), (ListState{1, 1, 0, 0, 0}));
    EXPECT_EQ(dialog.DeviceIdEdit()->text(), QStringLiteral("33"));
}

TEST_F(DeviceSetDialogTest, UnknownBaudCodeIsShownAsSuch) {
    StartModule();
    PutBlock({0xFF, 0xC8});
    CDeviceSetDlg dialog(controller_);
    dialog.OnRead();
    EXPECT_EQ(dialog.RateList()->currentIndex(), -1);
    // QComboBox shows its placeholder only while no item is selected, so the index of -1 above is
    // what makes the raw code visible.
    EXPECT_EQ(dialog.RateList()->placeholderText(), QStringLiteral("未知波特率 0xFF"));
}

// The fields as an operator left them before a read that brings nothing.
void ChangeFields(CDeviceSetDlg& dialog) {
    ChooseItem(dialog.RateList(), 3);
    ChooseItem(dialog.Rs485ReplyList(), 1);
    dialog.DeviceIdEdit()->setText("33");
}

TEST_F(DeviceSetDialogTest, ShortAnswerIsAFailedReadAndChangesNothing) {
    StartModule({{zelmo::FaultKind::ShortConfigAnswer, 0}});
    CDeviceSetDlg dialog(controller_);
    ChangeFields(dialog);
    dialog.OnRead();
    EXPECT_EQ(messages_, QStringList({QStringLiteral("读取失败")}));
    EXPECT_EQ(ListsOf(dialog), (ListState{3, 1, 0, 1, 0}));
    EXPECT_EQ(dialog.DeviceIdEdit()->text(), QStringLiteral("33"));
    EXPECT_EQ(dialog.DeviceIdText(), QStringLiteral("1"));
}

TEST_F(DeviceSetDialogTest, ReadWithoutHandshakeIsSkippedSilently) {
    StartModule();
    PutBlock({0xFA, 0x05, 0x01, 0x01, 0x01, 0x01});
    noHandshake_ = true;
    CDeviceSetDlg dialog(controller_);
    ChangeFields(dialog);
    dialog.OnRead();
    EXPECT_TRUE(messages_.isEmpty());
    EXPECT_EQ(ListsOf(dialog), (ListState{3, 1, 0, 1, 0}));
    EXPECT_EQ(dialog.DeviceIdEdit()->text(), QStringLiteral("33"));
    EXPECT_EQ(dialog.DeviceIdText(), QStringLiteral("1"));
}

// With no port the write cannot reach the module: it must not be reported as done, nor be kept
// for the download to restore.
TEST_F(DeviceSetDialogTest, WriteWithoutPortFailsAndKeepsTheHeldFrame) {
    StartModule();
    CDeviceSetDlg first(controller_);
    first.DeviceIdEdit()->setText("7");
    first.OnSet();
    // The controller holds the frame, not the dialog, so it is still there for the second dialog
    // to overwrite. It carries ID 7, and the failed write of 5 must not replace it.
    const std::optional<ConfigFrame> earlier = controller_.RestoreFrame();
    ASSERT_TRUE(earlier);
    port_.CloseComPort();
    messages_.clear();

    CDeviceSetDlg dialog(controller_);
    dialog.DeviceIdEdit()->setText("5");
    dialog.OnSet();
    EXPECT_FALSE(dialog.Written());
    EXPECT_EQ(messages_, QStringList({QStringLiteral("设置失败，请检查设备连接")}));
    EXPECT_EQ(controller_.RestoreFrame(), earlier);
}

TEST_F(DeviceSetDialogTest, WriteFromTheWindowWithoutPortKeepsItsDeviceId) {
    CMainDlg window;
    window.SetCurrentDeviceId(9);
    // No port is ever opened here. The final Enter exchanges 5 and closes the dialog, but with no
    // successful write the window still keeps 9.
    ActOnModal<CDeviceSetDlg>([](CDeviceSetDlg& dialog) {
        dialog.DeviceIdEdit()->setText("5");
        PressSet(dialog);
        EXPECT_FALSE(dialog.Written());
        PressRead(dialog);
        PressEnterInEdit(dialog);
    });
    window.OnDeviceSet();
    EXPECT_EQ(messages_, QStringList({QStringLiteral("设置失败，请检查设备连接"),
                                      QStringLiteral("读取失败")}));
    EXPECT_FALSE(window.Module().RestoreFrame());
    EXPECT_EQ(window.CurrentDeviceId(), 9);
}

}  // namespace
