// "放音测试": the segment edit's range and integer prompts, and the frames sent and received.
#include "gui/play_test_dlg.h"

#include <gmock/gmock.h>

#include <QLabel>
#include <QLineEdit>

#include "tests/gui/window/window_fixture.h"

namespace pellrun::testing {
namespace {

using PlayTestDlgTest = WindowTest;

// The edit shows and keeps what the model decides for each text (its model test has every case).
TEST_F(PlayTestDlgTest, SegmentEditHeldWithinOneTo240) {
    const char* const notInteger = "请键入一个整数。";
    const char* const outOfRange = "请输入1到240之间的整数";
    struct Case {
        const char* typed;
        const char* shown;
        int segment;
        const char* message;  // null: none
    };
    const Case cases[] = {
        {"241", "12", 12, outOfRange}, {"240", "240", 240, nullptr},  {"05", "5", 5, nullptr},
        {"", "12", 12, notInteger},    {"abc", "12", 12, notInteger},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        CPlayTestDlg dialog(controller_, 1);
        EXPECT_EQ(dialog.SegmentEdit()->text(), QStringLiteral("1"));
        dialog.SegmentEdit()->setText(QStringLiteral("12"));
        messages_.clear();
        dialog.SegmentEdit()->setText(QString::fromUtf8(c.typed));
        EXPECT_EQ(dialog.SegmentEdit()->text(), QString::fromUtf8(c.shown));
        EXPECT_EQ(dialog.Segment(), c.segment);
        EXPECT_EQ(messages_, c.message ? QStringList({c.message}) : QStringList());
    }
}

TEST_F(PlayTestDlgTest, DeletingTheLastDigitPromptsAndRestores) {
    CPlayTestDlg dialog(controller_, 1);
    dialog.show();
    dialog.SegmentEdit()->setText(QStringLiteral("3"));
    dialog.SegmentEdit()->setFocus();
    dialog.SegmentEdit()->end(false);
    QTest::keyClick(dialog.SegmentEdit(), Qt::Key_Backspace);
    EXPECT_EQ(messages_, QStringList({"请键入一个整数。"}));
    EXPECT_EQ(dialog.SegmentEdit()->text(), QStringLiteral("3"));
    EXPECT_EQ(dialog.Segment(), 3);
}

TEST_F(PlayTestDlgTest, PlayFramesSentAndAnswered) {
    StartModule();
    ASSERT_TRUE(port_.OpenComPort(module_->PortPath(), 115200));
    struct Case {
        int address;
        const char* segment;
        const char* sent;
        const char* received;
        const char* mark;
    };
    const Case cases[] = {
        {1, "1", "01 06 00 04 00 01 09 CB ", "01 06 00 04 00 01 09 CB ", ""},
        {1, "2", "01 06 00 04 00 02 49 CA ", "01 06 00 04 00 02 49 CA ", ""},
        {1, "240", "01 06 00 04 00 F0 C8 4F ", "01 06 00 04 00 F0 C8 4F ", ""},
        {256, "1", "00 06 00 04 00 01 08 1A ", "无", "已广播（无应答）"},
        {7, "1", "07 06 00 04 00 01 09 AD ", "无", "无应答"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sent);
        CPlayTestDlg dialog(controller_, c.address);
        dialog.SegmentEdit()->setText(QString::fromUtf8(c.segment));
        dialog.PlayButton()->click();
        EXPECT_EQ(dialog.SentEdit()->text(), QString::fromUtf8(c.sent));
        EXPECT_EQ(dialog.ReceivedEdit()->text(), QString::fromUtf8(c.received));
        EXPECT_EQ(dialog.AnswerMark()->text(), QString::fromUtf8(c.mark));
    }
    EXPECT_EQ(module_->PlayedSegments(), (std::vector<int>{1, 2, 240, 1}));
    EXPECT_TRUE(messages_.isEmpty());
}

TEST_F(PlayTestDlgTest, CommandRefusesWithoutAConnectionAndAddressesTheCurrentDevice) {
    // No dialog answer is queued: the refusal must come before any dialog opens.
    Window().CommandAction(kCmdPlayTest)->trigger();
    EXPECT_EQ(messages_, QStringList({"请先进行设备连接"}));

    zelmo::Options device3;
    device3.deviceId = 3;
    StartModule(device3);
    ConnectToModule();
    // Set before the command runs, because the dialog takes its address from the window's current
    // device.
    Window().SetCurrentDeviceId(3);
    QString sent;
    answers_.Add<CPlayTestDlg>([&](CPlayTestDlg& dialog) {
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("放音测试"));
        EXPECT_EQ(dialog.Address(), 3);
        dialog.SegmentEdit()->setText(QStringLiteral("4"));
        dialog.PlayButton()->click();
        sent = dialog.SentEdit()->text();
        dialog.CloseButton()->click();
    });
    Window().CommandAction(kCmdPlayTest)->trigger();
    EXPECT_TRUE(answers_.AllAnswered());
    // Device 3, segment 4; the CRC after these six bytes is not compared. That the module played
    // the segment shows the whole frame was accepted.
    EXPECT_TRUE(sent.startsWith(QStringLiteral("03 06 00 04 00 04 ")));
    EXPECT_EQ(module_->PlayedSegments(), (std::vector<int>{4}));
}

}  // namespace
}  // namespace pellrun::testing
