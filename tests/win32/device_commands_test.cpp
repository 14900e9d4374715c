// The main window's device commands through their dialogs and the module controller: 设备连接
// against the virtual module on the port scripts/windows-check.sh gives it (COM5), and against a
// port that does not exist.
#include <fstream>
#include <sstream>

#include "core/settings/remembered_choices.h"
#include "tests/win32/device_fixture.h"
#include "win32/resource_ids.h"
#include "win32/text.h"

namespace pellrun::win32::testing {
namespace {

TEST_F(DeviceCommandsTest, APortThatCannotOpenIsToldAndTheDialogComesBack) {
    CMainDlg& main = Open();
    Connect({L"COM29"});
    EXPECT_EQ(connectCaptions, (std::vector<std::wstring>{L"连接设备", L"连接设备"}));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].rfind(L"打开串口失败", 0), 0u) << messages[0];
    EXPECT_FALSE(main.Model().Connected());
    EXPECT_EQ(WindowText(Control(IDC_STATUS)), L"未连接");
    EXPECT_EQ(ButtonText(main.Toolbar(), ID_DEVICE_CONNECT), L"设备连接");
    ExpectModuleButtons(false);
}

std::string FileText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST_F(DeviceCommandsTest, TraceToFileRecordsThePortUntilSwitchedOffAndRemembersTheFile) {
    CMainDlg& main = Open();
    const std::filesystem::path trace = folder.Path() / "trace.txt";
    std::vector<std::filesystem::path> suggested;
    main.SetTraceFileChooser([&](HWND, const std::filesystem::path& first) {
        suggested.push_back(first);
        return std::optional(trace);
    });
    const auto checked = [&] {
        return (GetMenuState(GetMenu(main.Handle()), ID_TRACE_TO_FILE, MF_BYCOMMAND) &
                MF_CHECKED) != 0;
    };
    Command(ID_TRACE_TO_FILE);
    EXPECT_TRUE(checked());
    EXPECT_EQ(suggested, std::vector<std::filesystem::path>{folder.Path() / "pellrun-trace.txt"});
    EXPECT_EQ(LoadRememberedChoices(SettingsPath()).traceFile, Utf8(trace.wstring()));

    Connect({L"COM29"});
    messages.clear();
    EXPECT_NE(FileText(trace).find("port open at 115200 baud failed"), std::string::npos)
        << FileText(trace);

    Command(ID_TRACE_TO_FILE);
    EXPECT_FALSE(checked());
    const std::string before = FileText(trace);
    connectCaptions.clear();
    Connect({L"COM29"});
    EXPECT_EQ(FileText(trace), before);

    // Switched on again, the remembered file is taken without asking.
    Command(ID_TRACE_TO_FILE);
    EXPECT_TRUE(checked());
    EXPECT_EQ(suggested.size(), 1u);
}

TEST_F(DeviceCommandsTest, ConnectsToTheModuleWithEachChoiceAndDisconnectsAfterAsking) {
    const std::string port = ModulePort();
    if (port.empty()) GTEST_SKIP() << "no virtual module (PELLRUN_MODULE_PORT)";
    struct Case {
        bool lowSpeed, noHandshake;
        std::string status;
    };
    for (const Case& c : {Case{false, false, "已连接上 " + port + " 115200"},
                          Case{true, false, "已连接上 " + port + " 9600"},
                          Case{false, true, "尝试连接状态 " + port + " 115200"}}) {
        SCOPED_TRACE(c.status);
        CMainDlg& main = Open();
        {
            auto watch = AnswerConnectDialog({Wide(port), c.lowSpeed, c.noHandshake});
            Command(ID_DEVICE_CONNECT);
            // The handshake runs off the window thread: the window says so meanwhile.
            EXPECT_EQ(WindowText(Control(IDC_STATUS)), L"正在连接…");
            EXPECT_EQ(ButtonText(main.Toolbar(), ID_DEVICE_CONNECT), L"取消连接");
            ASSERT_TRUE(DispatchUntil([&] { return !main.Model().Connecting(); }));
        }
        EXPECT_TRUE(messages.empty()) << Utf8(messages.front());
        ASSERT_TRUE(main.Model().Connected());
        EXPECT_EQ(WindowText(Control(IDC_STATUS)), Wide(c.status));
        EXPECT_EQ(ButtonText(main.Toolbar(), ID_DEVICE_CONNECT), L"设备断开");
        ExpectModuleButtons(true);
        EXPECT_EQ(main.Model().NoHandshake(), c.noHandshake);

        // Only OK to "是否断开连接？" disconnects.
        std::vector<UINT> asked;
        int answer = IDCANCEL;
        SetMessageRecorder([&](const std::wstring& text, UINT buttons) {
            messages.push_back(text);
            asked.push_back(buttons);
            return answer;
        });
        Command(ID_DEVICE_CONNECT);
        EXPECT_TRUE(main.Model().Connected());
        answer = IDOK;
        Command(ID_DEVICE_CONNECT);
        EXPECT_EQ(messages, (std::vector<std::wstring>{L"是否断开连接？", L"是否断开连接？"}));
        EXPECT_EQ(asked, (std::vector<UINT>{MB_OKCANCEL | MB_ICONQUESTION,
                                            MB_OKCANCEL | MB_ICONQUESTION}));
        EXPECT_FALSE(main.Model().Connected());
        EXPECT_EQ(WindowText(Control(IDC_STATUS)), L"未连接");
        EXPECT_EQ(ButtonText(main.Toolbar(), ID_DEVICE_CONNECT), L"设备连接");
        ExpectModuleButtons(false);
        EXPECT_EQ(GetWindowLongW(Control(IDC_HANDSHAKE), GWL_STYLE) & WS_VISIBLE, 0);
        messages.clear();
        connectCaptions.clear();
        SetUp();  // the plain recorder again
    }
}

}  // namespace
}  // namespace pellrun::win32::testing
