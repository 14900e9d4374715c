// 设置 (template 151) over the device-settings model: what it opens with, what 设置 and 读取
// tell without a module, and a write and read against the virtual module through the window's
// module controller.
#include "tests/win32/device_fixture.h"
#include "win32/settings_dlg.h"

namespace pellrun::win32::testing {
namespace {

class DeviceSetDialogTest : public DialogTest<CDeviceSetDlg> {
  protected:
    CDeviceSetDlg& OpenDialog(bool fillOnOpening = false) {
        auto opened = std::make_unique<CDeviceSetDlg>(window->Exchanges());
        if (fillOnOpening) opened->FillOnOpening();
        Show(std::move(opened));
        DispatchPending();  // the read of the opening, if any
        return *dialog;
    }
};

TEST_F(DeviceSetDialogTest, OpensWithTheDefaults) {
    Open();
    CDeviceSetDlg& set = OpenDialog();
    EXPECT_EQ(WindowText(set.Handle()), L"设置");
    EXPECT_EQ(WindowText(Item(IDC_SET_WRITE)), L"设置");
    EXPECT_EQ(WindowText(Item(IDC_SET_READ)), L"读取");
    EXPECT_EQ(WindowText(Item(IDC_SET_DEVICE_ID)), L"1");
    EXPECT_EQ(Entries(IDC_SET_RATE),
              (std::vector<std::wstring>{L"4800 BPS", L"9600 BPS", L"14400 BPS", L"19200 BPS",
                                         L"38400 BPS", L"57600 BPS", L"115200 BPS"}));
    const std::vector<std::wstring> yesNo{L"是", L"否"};
    struct Listed {
        int id;
        std::vector<std::wstring> texts;
        int selected;
    };
    for (const Listed& l :
         {Listed{IDC_SET_RATE, Entries(IDC_SET_RATE), 1}, Listed{IDC_SET_PLAY_DONE_REPLY, yesNo, 1},
          Listed{IDC_SET_RS485_PREEMPT, yesNo, 0}, Listed{IDC_SET_RS485_REPLY, yesNo, 0},
          Listed{IDC_SET_RELAY_MODE, {L"自动", L"可控"}, 0}}) {
        EXPECT_EQ(Entries(l.id), l.texts) << l.id;
        EXPECT_EQ(Selection(l.id), l.selected) << l.id;
    }
    EXPECT_TRUE(messages.empty());
}

// Without a module nothing is reported as done, and no ID becomes the window's; each is told in
// a warning's box.
TEST_F(DeviceSetDialogTest, WithoutAModuleTheRefusalsAndFailuresAreTold) {
    Open();
    std::vector<UINT> boxes;
    SetMessageRecorder([&](const std::wstring& text, UINT buttons) {
        messages.push_back(text);
        boxes.push_back(buttons);
        return IDOK;
    });
    struct Case {
        const wchar_t* id;
        int button;
        std::wstring told;
    };
    for (const Case& c : {Case{L"240", IDC_SET_WRITE, L"设备ID:0xF0 已被系统占用，请换用其他ID"},
                          Case{L"5", IDC_SET_WRITE, L"设置失败，请检查设备连接"},
                          Case{L"5", IDC_SET_READ, L"读取失败"}}) {
        CDeviceSetDlg& set = OpenDialog();
        SetWindowTextW(Item(IDC_SET_DEVICE_ID), c.id);
        Press(c.button);
        EXPECT_EQ(messages, std::vector<std::wstring>{c.told}) << c.id;
        EXPECT_EQ(boxes, std::vector<UINT>{MB_OK | MB_ICONWARNING}) << c.id;
        EXPECT_FALSE(set.Written());
        EXPECT_TRUE(IsWindowEnabled(set.Handle()));
        messages.clear();
        boxes.clear();
    }
}

TEST_F(DeviceSetDialogTest, EnterTakesTheEditsTextAndEscDoesNot) {
    Open();
    for (int key : {IDOK, IDCANCEL}) {
        CDeviceSetDlg& set = OpenDialog();
        SetWindowTextW(Item(IDC_SET_DEVICE_ID), L"7");
        Press(key);
        EXPECT_TRUE(set.Ended());
        EXPECT_EQ(set.DeviceIdText(), key == IDOK ? "7" : "1");
        EXPECT_FALSE(set.Written());
    }
}

TEST_F(DeviceSetDialogTest, WritesAndReadsTheModuleAndTheWindowTakesTheWrittenId) {
    CMainDlg* main = OpenOnModule();
    if (main == nullptr) GTEST_SKIP() << kNoModule;
    ASSERT_TRUE(main->Model().Connected());

    {
        CDeviceSetDlg& set = OpenDialog();
        Select(IDC_SET_RATE, 6);  // 115200 BPS
        Select(IDC_SET_RELAY_MODE, 1);
        Select(IDC_SET_PLAY_DONE_REPLY, 0);
        SetWindowTextW(Item(IDC_SET_DEVICE_ID), L"5");
        Press(IDC_SET_WRITE);
        EXPECT_EQ(messages, std::vector<std::wstring>{L"设置完成"});
        EXPECT_TRUE(set.Written());
        EXPECT_EQ(set.WrittenDeviceId(), 5);
        messages.clear();
    }
    // A new opening on the connected module shows what it holds, without a word; 读取 confirms.
    OpenDialog(true);
    const auto expectWritten = [&] {
        EXPECT_EQ(Selection(IDC_SET_RATE), 6);
        EXPECT_EQ(Selection(IDC_SET_RELAY_MODE), 1);
        EXPECT_EQ(Selection(IDC_SET_PLAY_DONE_REPLY), 0);
        EXPECT_EQ(Selection(IDC_SET_RS485_PREEMPT), 0);
        EXPECT_EQ(WindowText(Item(IDC_SET_DEVICE_ID)), L"5");
    };
    expectWritten();
    EXPECT_TRUE(messages.empty());
    Select(IDC_SET_RATE, 0);
    SetWindowTextW(Item(IDC_SET_DEVICE_ID), L"9");
    Press(IDC_SET_READ);
    expectWritten();
    EXPECT_EQ(messages, std::vector<std::wstring>{L"读取完成"});
    messages.clear();
    dialog.reset();

    // Through the window's command: 设置 pressed once the opening's read has ended (the dialog is
    // disabled while it runs), then closed with Esc.
    EXPECT_EQ(main->Model().CurrentDeviceId(), 1);
    static HWND shown = nullptr;
    ModalWatch watch(
        [](HWND opened) {
            shown = opened;
            SetTimer(nullptr, 0, 20, [](HWND, UINT, UINT_PTR timer, DWORD) {
                if (!IsWindowEnabled(shown)) return;
                KillTimer(nullptr, timer);
                SendMessageW(shown, WM_COMMAND, IDC_SET_WRITE, 0);
                PostMessageW(shown, WM_COMMAND, IDCANCEL, 0);
            });
        },
        ModalWatch::Closing::ByInspect);
    Command(ID_DEVICE_SET);
    EXPECT_EQ(watch.Seen(), 1);
    EXPECT_EQ(messages, std::vector<std::wstring>{L"设置完成"});
    EXPECT_EQ(main->Model().CurrentDeviceId(), 5);
}

}  // namespace
}  // namespace pellrun::win32::testing
