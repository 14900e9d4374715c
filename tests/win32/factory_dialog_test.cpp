// 多路下载 over the factory run: its rows and their refusals, their 工位名 and 识别, and a
// hands-free run on two ports, each with a virtual module (COM5 and the second port
// scripts/windows-check.sh gives).
#include <fstream>

#ifdef PELLRUN_HAS_RECORD
#include "core/record/production_record.h"
#include "core/record/record_settings.h"
#endif
#include "core/settings/factory_ports.h"
#include "core/settings/port_labels.h"
#include "tests/support/wav_fixture.h"
#include "tests/win32/device_fixture.h"
#include "win32/factory_dlg.h"

namespace pellrun::win32::testing {
namespace {

std::string SecondModulePort() {
    const char* port = std::getenv("PELLRUN_SECOND_MODULE_PORT");
    return port != nullptr ? port : "";
}

class FactoryDialogTest : public DeviceCommandsTest {
  protected:
    // The dialog goes first: its stations post to the main window until they have ended.
    void TearDown() override {
        dialog.reset();
        DeviceCommandsTest::TearDown();
    }
    std::filesystem::path Recordings() {
        const std::filesystem::path recordings = folder.Path() / std::filesystem::path(L"录音");
        std::filesystem::create_directory(recordings);
        // Content of this run's own: a module that already holds a folder is left alone, and
        // the virtual modules may have been given this test's folder by an earlier run.
        pellrun::testing::WavLayout wav;
        wav.audio.assign(2000, 0x80);
        const ULONGLONG now = GetTickCount64();
        for (size_t i = 0; i < 8; ++i)
            wav.audio[i] = static_cast<std::uint8_t>(now >> (8 * i));
        const std::vector<std::uint8_t> bytes = pellrun::testing::WavBytes(wav);
        std::ofstream(recordings / std::filesystem::path(L"欢迎光临.wav"), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return recordings;
    }
    CFactoryDlg& OpenDialog(std::filesystem::path recordings = {}) {
        CFactoryDlg::Context context;
        context.folder = std::move(recordings);
        context.settingsPath = SettingsPath();
        context.mainDownloadRuns = [] { return false; };
        context.moduleDone = [this] { window->Model().CountCompletedModule(); };
        context.post = [this](std::function<void()> event) { window->PostEvent(std::move(event)); };
        dialog = std::make_unique<CFactoryDlg>(std::move(context));
        EXPECT_NE(dialog->Create(window->Handle()), nullptr);
        return *dialog;
    }
    void Press(int id) { SendMessageW(dialog->Handle(), WM_COMMAND, id, 0); }
    void SetPort(int row, const std::string& port) {
        SetWindowTextW(dialog->Row(row).port, Wide(port).c_str());
    }
    bool Enabled(int id) const { return IsWindowEnabled(GetDlgItem(dialog->Handle(), id)); }
    // As the operator clicks a row's button.
    void Click(HWND button) {
        SendMessageW(dialog->Handle(), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(button), BN_CLICKED),
                     reinterpret_cast<LPARAM>(button));
    }
    // As the operator types into a row's port field.
    void TypePort(int row, const std::string& port) {
        SetPort(row, port);
        HWND field = dialog->Row(row).port;
        SendMessageW(dialog->Handle(), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(field), CBN_EDITCHANGE),
                     reinterpret_cast<LPARAM>(field));
    }
    // Types `name` into the row's 工位名 field and leaves it.
    void TypeLabel(int row, const std::string& name) {
        HWND field = dialog->Row(row).label;
        SetWindowTextW(field, Wide(name).c_str());
        SendMessageW(dialog->Handle(), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(field), EN_KILLFOCUS),
                     reinterpret_cast<LPARAM>(field));
    }
    // A scanner types the serial into the row's field and presses Enter.
    void Scan(int row, const std::wstring& serial) {
        HWND field = dialog->Row(row).serial;
        SetWindowTextW(field, L"");
        for (wchar_t key : serial)
            SendMessageW(field, WM_CHAR, key, 0);
        SendMessageW(field, WM_KEYDOWN, VK_RETURN, 0);
    }
    std::vector<std::string> KeptLabels() const {
        std::vector<std::string> names;
        for (const PortLabel& label : LoadPortLabels(SettingsPath()))
            names.push_back(label.name);
        return names;
    }

    std::unique_ptr<CFactoryDlg> dialog;
};

TEST_F(FactoryDialogTest, RowsComeAndGoAndAStartWithoutDistinctPortsIsRefused) {
    Open();
    CFactoryDlg& factory = OpenDialog(Recordings());
    EXPECT_EQ(WindowText(factory.Handle()), L"多路下载");
    ASSERT_EQ(factory.RowCount(), 1);
    EXPECT_EQ(WindowText(factory.Row(0).remove), L"删除");
    Press(IDC_FACTORY_ADD);
    ASSERT_EQ(factory.RowCount(), 2);
    struct Case {
        std::string first, second;
        std::wstring told;
    };
    for (const Case& c :
         {Case{"COM21", "", L"请先添加端口"}, Case{"COM21", "COM21", L"端口重复：COM21"}}) {
        SetPort(0, c.first);
        SetPort(1, c.second);
        Press(IDC_FACTORY_START);
        EXPECT_EQ(messages, std::vector<std::wstring>{c.told});
        EXPECT_FALSE(factory.Running());
        messages.clear();
    }
    // 删除 on the first row leaves the second, now first.
    SetPort(1, "COM22");
    SendMessageW(factory.Handle(), WM_COMMAND, GetDlgCtrlID(factory.Row(0).remove), 0);
    ASSERT_EQ(factory.RowCount(), 1);
    EXPECT_EQ(WindowText(factory.Row(0).port), L"COM22");
    EXPECT_EQ(LoadFactoryPorts(SettingsPath()), std::vector<std::string>{"COM22"});
    EXPECT_TRUE(Enabled(IDC_FACTORY_START));
    EXPECT_FALSE(Enabled(IDC_FACTORY_STOP));

    // Room for eight rows.
    for (int i = 0; i < 10; ++i)
        Press(IDC_FACTORY_ADD);
    EXPECT_EQ(factory.RowCount(), CFactoryDlg::kMostRows);
    EXPECT_FALSE(Enabled(IDC_FACTORY_ADD));
    SendMessageW(factory.Handle(), WM_COMMAND, GetDlgCtrlID(factory.Row(7).remove), 0);
    EXPECT_TRUE(Enabled(IDC_FACTORY_ADD));

    // The window's command opens it beside the window, once, with the ports remembered; its
    // keys are its own (Esc closes it) though the window's loop serves them.
    dialog.reset();
    Command(ID_FACTORY_DOWNLOAD);
    CFactoryDlg* opened = window->FactoryDialog();
    ASSERT_NE(opened, nullptr);
    EXPECT_TRUE(IsWindowVisible(opened->Handle()));
    EXPECT_EQ(WindowText(opened->Handle()), L"多路下载");
    EXPECT_EQ(static_cast<size_t>(opened->RowCount()), LoadFactoryPorts(SettingsPath()).size());
    EXPECT_EQ(WindowText(opened->Row(0).port), L"COM22");
    Command(ID_FACTORY_DOWNLOAD);
    EXPECT_EQ(window->FactoryDialog(), opened);
    PostMessageW(opened->Row(0).identify, WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_TRUE(DispatchUntil([&] { return window->FactoryDialog() == nullptr; }, 5000));
    EXPECT_TRUE(messages.empty()) << Utf8(messages.front());
}

TEST_F(FactoryDialogTest, TwoPortsLoadTheirModulesHandsFreeAndEachCounts) {
    const std::string first = ModulePort(), second = SecondModulePort();
    if (first.empty() || second.empty())
        GTEST_SKIP() << "no two virtual modules (PELLRUN_MODULE_PORT, PELLRUN_SECOND_MODULE_PORT)";
    CMainDlg& main = Open();
    CFactoryDlg& factory = OpenDialog(Recordings());
    Press(IDC_FACTORY_ADD);
    SetPort(0, first);
    SetPort(1, second);
    Press(IDC_FACTORY_START);
    ASSERT_TRUE(factory.Running()) << (messages.empty() ? "" : Utf8(messages.front()));
    EXPECT_FALSE(Enabled(IDC_FACTORY_START));
    EXPECT_FALSE(IsWindowEnabled(factory.Row(0).remove));
    const auto bothDone = [&] {
        return factory.Model().Socket(0).modulesDone == 1 &&
               factory.Model().Socket(1).modulesDone == 1;
    };
    ASSERT_TRUE(DispatchUntil(bothDone, 60000));
    for (int row = 0; row < 2; ++row) {
        EXPECT_EQ(factory.Model().Socket(row).tone, ui::SocketTone::Done) << row;
        EXPECT_EQ(WindowText(factory.Row(row).state), Wide(factory.Model().Socket(row).state));
        EXPECT_EQ(WindowText(factory.Row(row).counts),
                  Wide(factory.Model().Socket(row).CountsText()));
    }
    Press(IDC_FACTORY_STOP);
    ASSERT_TRUE(DispatchUntil([&] { return !factory.Running(); }));
    EXPECT_TRUE(Enabled(IDC_FACTORY_START));
    EXPECT_TRUE(messages.empty()) << Utf8(messages.front());
    EXPECT_EQ(WindowText(Control(IDC_COUNTER)), L"已下载完成次数：2");
    EXPECT_EQ(LoadFactoryPorts(SettingsPath()), (std::vector<std::string>{first, second}));
    EXPECT_EQ(main.Model().CompletionCounter(), 2);
}

// A 工位名 typed in a row is kept for its port, where the command line finds it too, and comes
// back with the row; a refused one leaves the kept one and says why on the row; a row is named
// by it when a start is refused.
TEST_F(FactoryDialogTest, ALabelTypedInARowIsKeptForItsPort) {
    Open();
    CFactoryDlg& factory = OpenDialog();
    Press(IDC_FACTORY_ADD);
    SetPort(0, "COM21");
    SetPort(1, "COM22");
    TypeLabel(0, "  工位3 ");
    EXPECT_EQ(KeptLabels(), std::vector<std::string>{"工位3"});
    EXPECT_EQ(WindowText(factory.Row(0).label), L"工位3");
    struct Case {
        const char* name;
        const wchar_t* why;
    };
    for (const Case& c : {Case{"工位3", L"已用于"}, Case{"工位=5", L"不能作工位名"}}) {
        SCOPED_TRACE(c.name);
        TypeLabel(1, c.name);
        EXPECT_EQ(KeptLabels(), std::vector<std::string>{"工位3"});
        EXPECT_EQ(WindowText(factory.Row(1).label), L"");
        const std::wstring state = WindowText(factory.Row(1).state);
        EXPECT_EQ(state.rfind(L"工位名未保存：", 0), 0u) << Utf8(state);
        EXPECT_NE(state.find(c.why), std::wstring::npos) << Utf8(state);
    }
    // Enter in the field keeps the name and presses no button.
    SetFocus(factory.Row(1).label);
    SetWindowTextW(factory.Row(1).label, L"工位4");
    Press(IDOK);
    EXPECT_EQ(KeptLabels(), (std::vector<std::string>{"工位3", "工位4"}));
    EXPECT_EQ(factory.RowCount(), 2);

    // A port field may name the port by its label.
    TypePort(1, "工位3");
    EXPECT_EQ(WindowText(factory.Row(1).label), L"工位3");
    Press(IDC_FACTORY_START);
    EXPECT_EQ(messages, std::vector<std::wstring>{L"端口重复：工位3"});
    EXPECT_FALSE(factory.Running());

    // Opened again, the rows come back with their labels; an empty one takes the label away.
    dialog.reset();
    CFactoryDlg& again = OpenDialog();
    ASSERT_EQ(again.RowCount(), 2);
    EXPECT_EQ(WindowText(again.Row(0).label), L"工位3");
    EXPECT_EQ(WindowText(again.Row(1).label), L"工位4");
    TypeLabel(1, "");
    EXPECT_EQ(KeptLabels(), std::vector<std::string>{"工位3"});
}

// 识别 plays the first recording on its own row's module, off the window's thread: the window
// goes on while another row's port fails, and nothing else starts meanwhile.
TEST_F(FactoryDialogTest, IdentifyPlaysOnItsRowsModuleOffTheWindowThread) {
    const std::string port = ModulePort();
    if (port.empty()) GTEST_SKIP() << kNoModule;
    Open();
    CFactoryDlg& factory = OpenDialog();
    Press(IDC_FACTORY_ADD);
    SetPort(0, port);
    SetPort(1, "COM29");
    Click(factory.Row(0).identify);
    Click(factory.Row(1).identify);
    EXPECT_TRUE(factory.Identifying(0));
    EXPECT_EQ(WindowText(factory.Row(0).state), L"正在识别…");
    EXPECT_FALSE(IsWindowEnabled(factory.Row(0).identify));
    EXPECT_FALSE(IsWindowEnabled(factory.Row(0).remove));
    EXPECT_FALSE(Enabled(IDC_FACTORY_START));
    Press(IDC_FACTORY_START);
    EXPECT_FALSE(factory.Running());

    ASSERT_TRUE(DispatchUntil([&] { return !factory.Identifying(0) && !factory.Identifying(1); }));
    const std::wstring played = WindowText(factory.Row(0).state);
    EXPECT_EQ(played.rfind(L"正在播放第 1 段（地址 ", 0), 0u) << Utf8(played);
    const std::wstring failed = WindowText(factory.Row(1).state);
    EXPECT_EQ(failed.rfind(L"识别失败：打开串口失败", 0), 0u) << Utf8(failed);
    EXPECT_TRUE(IsWindowEnabled(factory.Row(0).identify));
    EXPECT_TRUE(Enabled(IDC_FACTORY_START));
    EXPECT_TRUE(messages.empty()) << Utf8(messages.front());
}

#ifdef PELLRUN_HAS_RECORD
// Each row's scanned serial goes into the record row of its own socket's next module; a serial
// scanned for two rows at once is warned of.
TEST_F(FactoryDialogTest, EachRowsScannedSerialGoesIntoItsModulesRecordRow) {
    const std::string first = ModulePort(), second = SecondModulePort();
    if (first.empty() || second.empty())
        GTEST_SKIP() << "no two virtual modules (PELLRUN_MODULE_PORT, PELLRUN_SECOND_MODULE_PORT)";
    CMainDlg& main = Open();
    ASSERT_TRUE(main.BenchEntry().Model().SetEntry({"王工", "B-9", 0}));
    CFactoryDlg::Context context = main.FactoryContext();
    context.folder = Recordings();
    dialog = std::make_unique<CFactoryDlg>(std::move(context));
    ASSERT_NE(dialog->Create(main.Handle()), nullptr);
    Press(IDC_FACTORY_ADD);
    SetPort(0, first);
    SetPort(1, second);
    EXPECT_NE(GetWindowLongPtrW(dialog->Row(1).serial, GWL_STYLE) & WS_VISIBLE, 0);
    Scan(0, L"SN-0200");
    Scan(1, L"SN-0200");
    EXPECT_EQ(messages, std::vector<std::wstring>{L"序列号 SN-0200 已扫给第 1 路的模块"});
    messages.clear();
    Scan(1, L"SN-0201");
    EXPECT_EQ(WindowText(dialog->Row(1).serial), L"SN-0201");

    Press(IDC_FACTORY_START);
    ASSERT_TRUE(dialog->Running()) << (messages.empty() ? "" : Utf8(messages.front()));
    ASSERT_TRUE(DispatchUntil(
        [&] {
            return dialog->Model().Socket(0).modulesDone == 1 &&
                   dialog->Model().Socket(1).modulesDone == 1;
        },
        60000));
    Press(IDC_FACTORY_STOP);
    ASSERT_TRUE(DispatchUntil([&] { return !dialog->Running(); }));
    EXPECT_EQ(WindowText(dialog->Row(0).serial), L"");  // taken by the modules

    auto opened = ProductionRecord::Open(ResolveRecordTarget({}, SettingsPath()));
    ASSERT_TRUE(opened.record) << opened.error;
    std::vector<RecordRow> rows;
    std::string error;
    ASSERT_TRUE(opened.record->List({}, rows, error)) << error;
    ASSERT_EQ(rows.size(), 2u);
    for (const RecordRow& row : rows) {
        SCOPED_TRACE(row.port);
        const bool onFirst = row.port.find(first) != std::string::npos;
        EXPECT_EQ(row.serial, onFirst ? "SN-0200" : "SN-0201");
        EXPECT_EQ(row.batch, "B-9");
    }
    EXPECT_TRUE(messages.empty()) << Utf8(messages.front());
}
#endif

}  // namespace
}  // namespace pellrun::win32::testing
