// 连接设备 as template 137 makes it: what it offers from the model, and what 确定 and 取消 give.
#include <memory>

#include "tests/win32/view_fixture.h"
#include "win32/connect_dlg.h"
#include "win32/resource_ids.h"

namespace pellrun::win32::testing {
namespace {

class ConnectDialogTest : public MainWindowTest {
  protected:
    CConnectDlg& OpenDialog(std::vector<std::string> ports, const RememberedChoices& remembered) {
        dialog = std::make_unique<CConnectDlg>(std::move(ports), remembered);
        EXPECT_NE(dialog->Create(nullptr), nullptr);
        return *dialog;
    }
    HWND Item(int id) const { return GetDlgItem(dialog->Handle(), id); }
    void Press(int id) { SendMessageW(dialog->Handle(), WM_COMMAND, id, 0); }
    bool Ticked(int id) const { return IsDlgButtonChecked(dialog->Handle(), id) == BST_CHECKED; }
    std::wstring Entry(int id, int index) const {
        wchar_t text[64] = {};
        SendMessageW(Item(id), CB_GETLBTEXT, static_cast<WPARAM>(index),
                     reinterpret_cast<LPARAM>(text));
        return text;
    }

    std::unique_ptr<CConnectDlg> dialog;
};

// The list shows the ports sorted as text; the one chosen is the first found.
TEST_F(ConnectDialogTest, OffersTheFoundPortsSortedWithTheFirstFoundChosen) {
    CConnectDlg& connect = OpenDialog({"COM2", "COM10", "COM3"}, {});
    EXPECT_EQ(WindowText(connect.Handle()), L"连接设备");
    struct Labelled {
        int id;
        const wchar_t* text;
    };
    for (const Labelled& l :
         {Labelled{IDC_LOW_SPEED, L"低速"}, Labelled{IDC_NO_HANDSHAKE, L"无握手"},
          Labelled{IDC_CONNECT_OK, L"确定"}, Labelled{IDC_CONNECT_CANCEL, L"取消"}})
        EXPECT_EQ(WindowText(Item(l.id)), l.text) << l.id;

    ASSERT_EQ(SendMessageW(Item(IDC_PORT_LIST), CB_GETCOUNT, 0, 0), 3);
    EXPECT_EQ(Entry(IDC_PORT_LIST, 0), L"COM10");
    EXPECT_EQ(Entry(IDC_PORT_LIST, 1), L"COM2");
    EXPECT_EQ(Entry(IDC_PORT_LIST, 2), L"COM3");
    EXPECT_EQ(SendMessageW(Item(IDC_PORT_LIST), CB_GETCURSEL, 0, 0), 1);
    EXPECT_EQ(WindowText(Item(IDC_PORT_LIST)), L"COM2");

    ASSERT_EQ(SendMessageW(Item(IDC_MODEL_LIST), CB_GETCOUNT, 0, 0), 1);
    EXPECT_EQ(Entry(IDC_MODEL_LIST, 0), L"Zelmo型");
    EXPECT_EQ(SendMessageW(Item(IDC_MODEL_LIST), CB_GETCURSEL, 0, 0), 0);
    EXPECT_FALSE(Ticked(IDC_LOW_SPEED));
    EXPECT_FALSE(Ticked(IDC_NO_HANDSHAKE));
}

TEST_F(ConnectDialogTest, ShowsTheRememberedChoices) {
    struct Case {
        const char* remembered;
        std::wstring field;
        int selected;
    };
    for (const Case& c : {Case{"COM3", L"COM3", 1}, Case{"COM7", L"COM7", -1},
                          Case{"\\\\.\\串口", L"\\\\.\\串口", -1}}) {
        RememberedChoices remembered;
        remembered.port = c.remembered;
        remembered.lowSpeed = true;
        remembered.noHandshake = true;
        OpenDialog({"COM10", "COM3"}, remembered);
        EXPECT_EQ(WindowText(Item(IDC_PORT_LIST)), c.field) << c.remembered;
        EXPECT_EQ(SendMessageW(Item(IDC_PORT_LIST), CB_GETCURSEL, 0, 0), c.selected)
            << c.remembered;
        EXPECT_TRUE(Ticked(IDC_LOW_SPEED));
        EXPECT_TRUE(Ticked(IDC_NO_HANDSHAKE));
    }
}

TEST_F(ConnectDialogTest, ConfirmGivesTheFieldAndTheBoxes) {
    CConnectDlg& connect = OpenDialog({"COM3"}, {});
    SetWindowTextW(Item(IDC_PORT_LIST), L" COM12 ");
    CheckDlgButton(connect.Handle(), IDC_LOW_SPEED, BST_CHECKED);
    Press(IDC_CONNECT_OK);
    ASSERT_TRUE(connect.Ended());
    EXPECT_EQ(connect.Result(), 1);
    EXPECT_EQ(connect.Request().portName, "COM12");
    EXPECT_TRUE(connect.Request().lowSpeed);
    EXPECT_FALSE(connect.Request().noHandshake);
    EXPECT_TRUE(messages.empty());

    RememberedChoices choices;
    connect.Remember(choices);
    EXPECT_EQ(choices.port, "COM12");
    EXPECT_TRUE(choices.lowSpeed);
}

TEST_F(ConnectDialogTest, WithoutAPortConfirmIsRefusedAndCloses) {
    CConnectDlg& connect = OpenDialog({}, {});
    EXPECT_EQ(SendMessageW(Item(IDC_PORT_LIST), CB_GETCOUNT, 0, 0), 0);
    Press(IDC_CONNECT_OK);
    ASSERT_TRUE(connect.Ended());
    EXPECT_EQ(connect.Result(), 0);
    EXPECT_EQ(messages, std::vector<std::wstring>{L"打开串口为空，请连接串口"});
}

TEST_F(ConnectDialogTest, CancelEscAndTheCloseBoxGiveNothing) {
    for (int command : {IDC_CONNECT_CANCEL, IDCANCEL}) {
        CConnectDlg& connect = OpenDialog({"COM3"}, {});
        Press(command);
        EXPECT_TRUE(connect.Ended()) << command;
        EXPECT_EQ(connect.Result(), 0) << command;
    }
    CConnectDlg& connect = OpenDialog({"COM3"}, {});
    SendMessageW(connect.Handle(), WM_CLOSE, 0, 0);
    EXPECT_TRUE(connect.Ended());
    EXPECT_EQ(connect.Result(), 0);
    EXPECT_TRUE(messages.empty());
}

TEST_F(ConnectDialogTest, RunsModallyOverItsOwnerUntilAnswered) {
    CMainDlg& main = Open();
    CConnectDlg connect({"COM3"}, {});
    std::wstring caption;
    ModalWatch watch([&](HWND shown) { caption = WindowText(shown); });
    EXPECT_EQ(connect.RunModal(main.Handle()), 0);  // the watch closes it with IDCANCEL
    EXPECT_EQ(watch.Seen(), 1);
    EXPECT_EQ(caption, L"连接设备");
}

}  // namespace
}  // namespace pellrun::win32::testing
