// 放音测试 (template 141) over the play-test model: refused without a connection, the segment
// edit's rule, and a play against the virtual module at its device ID and at another one.
#include "tests/win32/device_fixture.h"
#include "win32/play_test_dlg.h"
#include "win32/settings_dlg.h"

namespace pellrun::win32::testing {
namespace {

class PlayTestDialogTest : public DialogTest<CPlayTestDlg> {
  protected:
    CPlayTestDlg& OpenDialog(int address) {
        return Show(std::make_unique<CPlayTestDlg>(window->Exchanges(), address));
    }
    // The module's device ID becomes `id` through 设置.
    void SetModuleId(const wchar_t* id) {
        CDeviceSetDlg set(window->Exchanges());
        set.Create(window->Handle());
        SetWindowTextW(GetDlgItem(set.Handle(), IDC_SET_DEVICE_ID), id);
        SendMessageW(set.Handle(), WM_COMMAND, IDC_SET_WRITE, 0);
        ASSERT_EQ(messages, std::vector<std::wstring>{L"设置完成"});
        messages.clear();
    }
};

TEST_F(PlayTestDialogTest, WithoutAConnectionTheCommandOpensNothing) {
    Open();
    ModalWatch watch([](HWND) {});
    Command(ID_PLAY_TEST);
    EXPECT_EQ(watch.Seen(), 0);
    EXPECT_EQ(messages, std::vector<std::wstring>{L"请先进行设备连接"});
}

TEST_F(PlayTestDialogTest, TheSegmentEditKeepsAWholeNumberFrom1To240) {
    Open();
    CPlayTestDlg& play = OpenDialog(1);
    EXPECT_EQ(WindowText(play.Handle()), L"放音测试");
    EXPECT_EQ(WindowText(Item(IDC_PLAY_SEGMENT)), L"1");
    EXPECT_TRUE(messages.empty());
    struct Case {
        const wchar_t* typed;
        const wchar_t* shown;
        std::vector<std::wstring> told;
    };
    const std::wstring range = L"请输入1到240之间的整数";
    const std::wstring integer = L"请键入一个整数。";
    for (const Case& c :
         {Case{L" 05 ", L"5", {}}, Case{L"240", L"240", {}}, Case{L"241", L"240", {range}},
          Case{L"0", L"240", {range}}, Case{L"7", L"7", {}}, Case{L"", L"7", {integer}},
          Case{L"-5", L"7", {range}}, Case{L"1x", L"7", {integer}}}) {
        SetWindowTextW(Item(IDC_PLAY_SEGMENT), c.typed);
        EXPECT_EQ(WindowText(Item(IDC_PLAY_SEGMENT)), c.shown) << c.typed;
        EXPECT_EQ(messages, c.told) << c.typed;
        messages.clear();
    }
    Press(IDC_PLAY_CLOSE);
    EXPECT_TRUE(play.Ended());
}

TEST_F(PlayTestDialogTest, PlaysAtTheModulesIdAndShowsTheBytesBothWays) {
    CMainDlg* main = OpenOnModule();
    if (main == nullptr) GTEST_SKIP() << kNoModule;
    ASSERT_TRUE(main->Model().Connected());
    SetModuleId(L"1");

    struct Case {
        int address;
        const wchar_t* segment;
        std::wstring sent, received, mark;
    };
    for (const Case& c :
         {Case{1, L"2", L"01 06 00 04 00 02 49 CA ", L"01 06 00 04 00 02 49 CA ", L""},
          Case{1, L"240", L"01 06 00 04 00 F0 C8 4F ", L"01 06 00 04 00 F0 C8 4F ", L""},
          Case{2, L"1", L"02 06 00 04 00 01 09 F8 ", L"无", L"无应答"}}) {
        SCOPED_TRACE(c.sent);
        OpenDialog(c.address);
        SetWindowTextW(Item(IDC_PLAY_SEGMENT), c.segment);
        Press(IDC_PLAY_START);
        EXPECT_EQ(WindowText(Item(IDC_PLAY_SENT)), c.sent);
        EXPECT_EQ(WindowText(Item(IDC_PLAY_RECEIVED)), c.received);
        EXPECT_EQ(WindowText(Item(IDC_PLAY_ANSWER_MARK)), c.mark);
        EXPECT_TRUE(IsWindowEnabled(dialog->Handle()));
    }
    EXPECT_TRUE(messages.empty());

    // The window's command addresses the window's device ID.
    std::wstring caption;
    ModalWatch watch([&](HWND shown) { caption = WindowText(shown); });
    Command(ID_PLAY_TEST);
    EXPECT_EQ(caption, L"放音测试");
}

}  // namespace
}  // namespace pellrun::win32::testing
