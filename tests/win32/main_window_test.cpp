// The main window as template 102, menu 132 and the toolbar make it, and what its own buttons and
// keys do.
#include <fstream>

#include "core/settings/counter.h"
#include "tests/support/wav_fixture.h"
#include "tests/win32/view_fixture.h"
#include "ui/help_text.h"
#include "win32/resource_ids.h"
#include "win32/text.h"

namespace pellrun::win32::testing {
namespace {

TEST_F(MainWindowTest, OpensTopLeftAt800By600WithTheBottomRowInPlace) {
    CMainDlg& main = Open();
    EXPECT_EQ(WindowText(main.Handle()), L"Zelmo_REC V4.0 ");
    RECT outer{};
    GetWindowRect(main.Handle(), &outer);
    EXPECT_EQ(outer.left, 0);
    EXPECT_EQ(outer.top, 0);
    EXPECT_EQ(outer.right - outer.left, main.Scaled(800));
    EXPECT_EQ(outer.bottom - outer.top, main.Scaled(600));

    struct Placed {
        int id;
        int x, y, width, height;
    };
    // The list gives the capacity line 20 pixels of its 435 and the bench's row (operator,
    // batch, serial) 30.
    for (const Placed& p :
         {Placed{IDC_RECORDING_LIST, 5, 90, 785, 385}, Placed{IDC_CAPACITY_LINE, 5, 477, 785, 18},
          Placed{IDC_STATUS, 5, 530, 300, 20}, Placed{IDC_HANDSHAKE, 320, 530, 200, 20},
          Placed{IDC_COUNTER, 580, 530, 120, 20}, Placed{IDC_RESET_COUNTER, 720, 525, 70, 26}}) {
        const RECT r = ClientRectOf(main.Handle(), Control(p.id));
        EXPECT_EQ(r.left, main.Scaled(p.x)) << p.id;
        EXPECT_EQ(r.top, main.Scaled(p.y)) << p.id;
        EXPECT_EQ(r.right - r.left, main.Scaled(p.width)) << p.id;
        EXPECT_EQ(r.bottom - r.top, main.Scaled(p.height)) << p.id;
    }
    // The toolbar, the path row and the list stay in that order from the top.
    const RECT bar = ClientRectOf(main.Handle(), main.Toolbar());
    const RECT path = ClientRectOf(main.Handle(), Control(IDC_PATH));
    const RECT list = ClientRectOf(main.Handle(), Control(IDC_RECORDING_LIST));
    EXPECT_LE(bar.bottom, path.top);
    EXPECT_LE(path.bottom, list.top);
}

TEST_F(MainWindowTest, StartsUnconnectedWithTheCounterFromSettings) {
    {
        std::ofstream ini(SettingsPath());
        ini << "[DATA]\r\nRunTime=7\r\n";
    }
    Open();
    EXPECT_EQ(WindowText(Control(IDC_STATUS)), L"未连接");
    EXPECT_EQ(WindowText(Control(IDC_HANDSHAKE)), L"");
    EXPECT_EQ(WindowText(Control(IDC_PATH)), L"");
    EXPECT_EQ(WindowText(Control(IDC_COUNTER)), L"已下载完成次数：7");
}

TEST_F(MainWindowTest, WithoutSettingsTheCounterIsZero) {
    Open();
    EXPECT_EQ(WindowText(Control(IDC_COUNTER)), L"已下载完成次数：0");
}

TEST_F(MainWindowTest, MenuHoldsEveryItemWithItsCommand) {
    CMainDlg& main = Open();
    struct Item {
        int popup, position;
        const wchar_t* text;
        UINT command;
    };
    const Item items[] = {
        {0, 0, L"打开", ID_OPEN_FOLDER},
        {0, 1, L"打开作业…", ID_OPEN_JOB},
        {0, 2, L"新建作业…", ID_NEW_JOB},
        {0, 3, L"关闭作业", ID_CLOSE_JOB},
        {0, 5, L"退出", ID_EXIT},  // after a separator
        {1, 0, L"设备连接", ID_DEVICE_CONNECT},
        {1, 1, L"录音下载", ID_DOWNLOAD},
        {1, 2, L"下载停止", ID_DOWNLOAD_STOP},
        {1, 3, L"多路下载", ID_FACTORY_DOWNLOAD},
        {1, 4, L"放音测试", ID_PLAY_TEST},
        {1, 5, L"设置", ID_DEVICE_SET},
        {1, 6, L"分路设置", ID_CHANNEL_SET},
        {1, 7, L"生产记录", ID_PRODUCTION_RECORD},
        {1, 8, L"模块内容", ID_MODULE_CONTENTS},
        {1, 9, L"转换格式…", ID_CONVERT},
        {2, 0, L"说明", ID_INSTRUCTIONS},
        {2, 1, L"关于", ID_ABOUT},
        {2, 2, L"记录通信到文件…", ID_TRACE_TO_FILE},
    };
    HMENU menu = GetMenu(main.Handle());
    ASSERT_NE(menu, nullptr);
    const wchar_t* popups[] = {L"文件", L"任务", L"帮助"};
    ASSERT_EQ(GetMenuItemCount(menu), 3);
    for (int i = 0; i < 3; ++i) {
        wchar_t text[64] = {};
        GetMenuStringW(menu, static_cast<UINT>(i), text, 64, MF_BYPOSITION);
        EXPECT_EQ(std::wstring(text), popups[i]);
    }
    for (const Item& item : items) {
        HMENU popup = GetSubMenu(menu, item.popup);
        wchar_t text[64] = {};
        GetMenuStringW(popup, static_cast<UINT>(item.position), text, 64, MF_BYPOSITION);
        EXPECT_EQ(std::wstring(text), item.text);
        EXPECT_EQ(GetMenuItemID(popup, item.position), item.command) << item.position;
        EXPECT_EQ(GetMenuState(popup, static_cast<UINT>(item.position), MF_BYPOSITION) &
                      (MF_GRAYED | MF_DISABLED | MF_CHECKED),
                  0u);
    }
}

TEST_F(MainWindowTest, ToolbarHasSixButtonsOf73PixelsWithBothImageLists) {
    CMainDlg& main = Open();
    HWND bar = main.Toolbar();
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(SendMessageW(bar, TB_BUTTONCOUNT, 0, 0), 6);
    const wchar_t* texts[] = {L"设备连接", L"打开文件", L"录音下载",
                              L"下载停止", L"放音测试", L"设置"};
    for (int i = 0; i < 6; ++i) {
        TBBUTTON button{};
        SendMessageW(bar, TB_GETBUTTON, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&button));
        EXPECT_EQ(button.idCommand, kToolbarCommands[static_cast<size_t>(i)]);
        EXPECT_EQ(button.iBitmap, i);
        wchar_t text[64] = {};
        SendMessageW(bar, TB_GETBUTTONTEXTW, static_cast<WPARAM>(button.idCommand),
                     reinterpret_cast<LPARAM>(text));
        EXPECT_EQ(std::wstring(text), texts[i]);
        const bool enabled =
            SendMessageW(bar, TB_ISBUTTONENABLED, static_cast<WPARAM>(button.idCommand), 0) != 0;
        EXPECT_EQ(enabled, i < 2) << i;
        RECT r{};
        SendMessageW(bar, TB_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&r));
        EXPECT_EQ(r.right - r.left, main.Scaled(73)) << i;
    }
    HIMAGELIST normal = reinterpret_cast<HIMAGELIST>(SendMessageW(bar, TB_GETIMAGELIST, 0, 0));
    HIMAGELIST hot = reinterpret_cast<HIMAGELIST>(SendMessageW(bar, TB_GETHOTIMAGELIST, 0, 0));
    HIMAGELIST grey =
        reinterpret_cast<HIMAGELIST>(SendMessageW(bar, TB_GETDISABLEDIMAGELIST, 0, 0));
    ASSERT_NE(normal, nullptr);
    EXPECT_EQ(hot, normal);
    ASSERT_NE(grey, nullptr);
    EXPECT_NE(grey, normal);
    for (HIMAGELIST images : {normal, grey}) {
        EXPECT_EQ(ImageList_GetImageCount(images), 10);
        int width = 0, height = 0;
        ImageList_GetIconSize(images, &width, &height);
        EXPECT_EQ(width, 32);
        EXPECT_EQ(height, 32);
    }
}

TEST_F(MainWindowTest, SystemMenuEndsWithTheAboutItem) {
    CMainDlg& main = Open();
    HMENU system = GetSystemMenu(main.Handle(), FALSE);
    const int count = GetMenuItemCount(system);
    ASSERT_GE(count, 2);
    EXPECT_TRUE(GetMenuState(system, static_cast<UINT>(count - 2), MF_BYPOSITION) & MF_SEPARATOR);
    EXPECT_EQ(GetMenuItemID(system, count - 1), static_cast<UINT>(IDM_ABOUTBOX));
    wchar_t text[64] = {};
    GetMenuStringW(system, static_cast<UINT>(count - 1), text, 64, MF_BYPOSITION);
    EXPECT_EQ(std::wstring(text), L"关于 Pellrun(&A)...");
}

TEST_F(MainWindowTest, AboutFromTheMenuAndTheSystemMenuIsOneDialog) {
    CMainDlg& main = Open();
    std::vector<std::wstring> seen;
    ModalWatch watch([&](HWND dialog) {
        seen.push_back(WindowText(dialog) + L"|" + WindowText(GetDlgItem(dialog, IDOK)));
    });
    Command(ID_ABOUT);
    SendMessageW(main.Handle(), WM_SYSCOMMAND, IDM_ABOUTBOX, 0);
    EXPECT_EQ(seen, (std::vector<std::wstring>{L"关于 Pellrun|确定", L"关于 Pellrun|确定"}));
}

// 说明 tells the routine and what each message asks, whole, in a text that scrolls inside it.
TEST_F(MainWindowTest, InstructionsTellTheRoutineAndWhatEachMessageAsks) {
    Open();
    std::wstring caption, text;
    bool inside = false, scrolls = false;
    ModalWatch watch([&](HWND dialog) {
        caption = WindowText(dialog);
        HWND shown = GetDlgItem(dialog, IDC_HELP_TEXT);
        const int length = GetWindowTextLengthW(shown);
        text.assign(static_cast<size_t>(length) + 1, L'\0');
        text.resize(static_cast<size_t>(GetWindowTextW(shown, text.data(), length + 1)));
        RECT client{};
        GetClientRect(dialog, &client);
        const RECT r = ClientRectOf(dialog, shown);
        inside = r.left >= 0 && r.top >= 0 && r.right <= client.right && r.bottom <= client.bottom;
        scrolls = (GetWindowLongW(shown, GWL_STYLE) & WS_VSCROLL) != 0;
    });
    Command(ID_INSTRUCTIONS);
    EXPECT_EQ(caption, L"操作说明");
    std::wstring expected;
    for (const wchar_t c : Wide(ui::HelpText())) {
        if (c == L'\n') expected += L'\r';
        expected += c;
    }
    EXPECT_EQ(text, expected);
    for (const wchar_t* part : {L"每天的做法", L"低速", L"无握手", L"模块无应答"})
        EXPECT_NE(text.find(part), std::wstring::npos) << Utf8(part);
    EXPECT_TRUE(inside);
    EXPECT_TRUE(scrolls);
}

TEST_F(MainWindowTest, EnterAndEscLeaveTheWindowOpen) {
    CMainDlg& main = Open();
    Command(IDOK);
    Command(IDCANCEL);
    EXPECT_FALSE(main.Ended());
    EXPECT_TRUE(IsWindow(main.Handle()));
}

TEST_F(MainWindowTest, CloseBoxWritesTheCounterAndResetWritesZero) {
    {
        std::ofstream ini(SettingsPath());
        ini << "[DATA]\r\nRunTime=3\r\n";
    }
    CMainDlg& main = Open();
    SendMessageW(Control(IDC_RESET_COUNTER), BM_CLICK, 0, 0);
    EXPECT_EQ(WindowText(Control(IDC_COUNTER)), L"已下载完成次数：0");
    EXPECT_EQ(LoadCounter(SettingsPath()), 0);

    std::filesystem::remove(SettingsPath());
    SendMessageW(main.Handle(), WM_CLOSE, 0, 0);
    EXPECT_TRUE(main.Ended());
    EXPECT_TRUE(std::filesystem::exists(SettingsPath()));
    EXPECT_TRUE(messages.empty());
}

TEST_F(MainWindowTest, ExitEndsTheWindowWithoutWritingTheCounter) {
    CMainDlg& main = Open();
    Command(ID_EXIT);
    EXPECT_TRUE(main.Ended());
    EXPECT_FALSE(std::filesystem::exists(SettingsPath()));
}

std::vector<std::vector<std::wstring>> Rows(HWND list) {
    std::vector<std::vector<std::wstring>> rows;
    for (int row = 0; row < ListView_GetItemCount(list); ++row) {
        std::vector<std::wstring> cells;
        for (int column = 0; column < 3; ++column) {
            wchar_t text[256] = {};
            ListView_GetItemText(list, row, column, text, 256);
            cells.push_back(text);
        }
        rows.push_back(cells);
    }
    return rows;
}

TEST_F(MainWindowTest, OpenListsTheChosenFolderInNtfsOrderWithChineseNames) {
    const std::filesystem::path recordings = folder.Path() / std::filesystem::path(L"录音");
    std::filesystem::create_directory(recordings);
    const auto write = [&](const std::wstring& name, size_t size) {
        std::ofstream(recordings / std::filesystem::path(name), std::ios::binary)
            << std::string(size, 'x');
    };
    write(L"欢迎光临.wav", 5);
    write(L"a_b.wav", 3);
    write(L"ab.wav", 4);
    write(L"说明.txt", 0);
    const std::wstring hidden = (recordings / L"hidden.wav").wstring();
    write(L"hidden.wav", 1);
    SetFileAttributesW(hidden.c_str(), FILE_ATTRIBUTE_HIDDEN);
    std::filesystem::create_directory(recordings / "sub");

    CMainDlg& main = Open();
    int asked = 0;
    main.SetFolderChooser(
        [&](HWND owner,
            const std::filesystem::path& start) -> std::optional<std::filesystem::path> {
            EXPECT_EQ(owner, main.Handle());
            EXPECT_EQ(start, std::filesystem::path());  // nothing opened before
            ++asked;
            return recordings;
        });
    Command(ID_OPEN_FOLDER);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(Rows(main.List().Handle()),
              (std::vector<std::vector<std::wstring>>{{L"ab.wav", L"4", L"0%"},
                                                      {L"a_b.wav", L"3", L"0%"},
                                                      {L"欢迎光临.wav", L"5", L"0%"},
                                                      {L"说明.txt", L"0", L"0%"}}));
    EXPECT_EQ(WindowText(Control(IDC_PATH)), recordings.wstring());
    EXPECT_EQ(main.RecordingFolder(), recordings);

    // The next choice starts in the folder opened last; cancelling it changes nothing.
    main.SetFolderChooser([&](HWND, const std::filesystem::path& start) {
        EXPECT_EQ(start, recordings);
        return std::optional<std::filesystem::path>();
    });
    Command(ID_OPEN_FOLDER);
    EXPECT_EQ(ListView_GetItemCount(main.List().Handle()), 4);
    EXPECT_EQ(WindowText(Control(IDC_PATH)), recordings.wstring());
    // settings.ini keeps it for the next window.
    EXPECT_EQ(Open().FolderToBrowseFrom(), recordings);
}

// The plan's columns give each row its number and its format or why it cannot be downloaded; the
// line under the list counts the folder as the model does, and is red for a folder the flash
// cannot hold.
TEST_F(MainWindowTest, AListedFolderShowsItsPlanInTheColumnsAndTheCapacityLine) {
    using pellrun::testing::WavBytes;
    using pellrun::testing::WavLayout;
    const std::filesystem::path recordings = folder.Path() / std::filesystem::path(L"录音");
    std::filesystem::create_directory(recordings);
    const auto put = [&](const std::wstring& name, const std::vector<std::uint8_t>& bytes) {
        std::ofstream(recordings / std::filesystem::path(name), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    };
    WavLayout voice;
    voice.audio.assign(4000, 0x80);
    put(L"a-欢迎.wav", WavBytes(voice));
    WavLayout stereo = voice;
    stereo.channels = 2;
    put(L"b-stereo.wav", WavBytes(stereo));
    put(L"c-说明.txt", {'n', 'o'});

    CMainDlg& main = Open();
    main.SetFolderChooser(
        [&](HWND, const std::filesystem::path&) { return std::optional(recordings); });
    Command(ID_OPEN_FOLDER);
    HWND list = main.List().Handle();
    ASSERT_EQ(ListView_GetItemCount(list), 3);
    const auto cell = [&](int row, int column) {
        wchar_t text[256] = {};
        ListView_GetItemText(list, row, column, text, 256);
        return std::wstring(text);
    };
    for (int row = 0; row < 3; ++row) {
        const ui::PlanCells cells = main.Model().RowCells(static_cast<size_t>(row));
        EXPECT_EQ(cell(row, ui::kNumberColumn), std::to_wstring(row + 1));
        EXPECT_EQ(cell(row, ui::kFormatColumn), Wide(cells.format)) << row;
    }
    EXPECT_EQ(cell(0, ui::kFormatColumn), L"11025 Hz 8 位");
    EXPECT_EQ(cell(1, ui::kFormatColumn), L"不是单声道（2 声道）");

    const std::wstring line = WindowText(Control(IDC_CAPACITY_LINE));
    EXPECT_EQ(line.rfind(L"共 3 个录音，2 个不能下载，已用 ", 0), 0u) << Utf8(line);
    EXPECT_EQ(line, Wide(main.Model().Capacity().text));
    const auto lineInk = [&] {
        HDC dc = CreateCompatibleDC(nullptr);
        SetTextColor(dc, RGB(0, 0, 0));
        SendMessageW(main.Handle(), WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                     reinterpret_cast<LPARAM>(Control(IDC_CAPACITY_LINE)));
        const COLORREF ink = GetTextColor(dc);
        DeleteDC(dc);
        return ink;
    };
    EXPECT_EQ(lineInk(), RGB(0, 0, 0));

    // A row that cannot be downloaded tells why when the pointer rests on it; the others say
    // nothing, and the line's tip says what the colours mean.
    const auto rowTip = [&](int row) {
        wchar_t text[256] = L"";
        NMLVGETINFOTIPW tip{};
        tip.hdr.hwndFrom = list;
        tip.hdr.idFrom = IDC_RECORDING_LIST;
        tip.hdr.code = static_cast<UINT>(LVN_GETINFOTIPW);
        tip.iItem = row;
        tip.pszText = text;
        tip.cchTextMax = 256;
        SendMessageW(main.Handle(), WM_NOTIFY, IDC_RECORDING_LIST, reinterpret_cast<LPARAM>(&tip));
        return std::wstring(text);
    };
    EXPECT_EQ(rowTip(0), L"");
    EXPECT_EQ(rowTip(1), L"不是单声道（2 声道）");
    struct Found {
        HWND owner;
        HWND tip = nullptr;
    } found{main.Handle()};
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND window, LPARAM context) -> BOOL {
            auto* found = reinterpret_cast<Found*>(context);
            wchar_t kind[64] = {};
            GetClassNameW(window, kind, 64);
            if (GetWindow(window, GW_OWNER) != found->owner || _wcsicmp(kind, TOOLTIPS_CLASSW))
                return TRUE;
            found->tip = window;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&found));
    ASSERT_NE(found.tip, nullptr);
    wchar_t colours[256] = {};
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.hwnd = main.Handle();
    tool.uId = reinterpret_cast<UINT_PTR>(Control(IDC_CAPACITY_LINE));
    tool.lpszText = colours;
    SendMessageW(found.tip, TTM_GETTEXTW, 256, reinterpret_cast<LPARAM>(&tool));
    EXPECT_EQ(std::wstring(colours).rfind(L"红色：格式不能下载", 0), 0u) << Utf8(colours);

    // More than the flash holds: the line says so in red.
    WavLayout large = voice;
    large.sampleRate = 22050;
    large.bitsPerSample = 16;
    large.audio.assign(2100000, 0);
    for (const wchar_t* name : {L"d.wav", L"e.wav", L"f.wav", L"g.wav"})
        put(name, WavBytes(large));
    Command(ID_OPEN_FOLDER);
    EXPECT_TRUE(main.Model().Capacity().refused) << main.Model().Capacity().text;
    EXPECT_EQ(lineInk(), RGB(200, 0, 0));

    // An empty folder leaves no line.
    main.SetFolderChooser(
        [&](HWND, const std::filesystem::path&) { return std::optional(folder.Path() / "none"); });
    Command(ID_OPEN_FOLDER);
    EXPECT_EQ(WindowText(Control(IDC_CAPACITY_LINE)), L"");
}

TEST_F(MainWindowTest, OpenDuringADownloadIsRefusedByTheModelsRule) {
    CMainDlg& main = Open();
    main.Model().SetActivityProbe([] {
        ui::Activity activity;
        activity.downloading = true;
        return activity;
    });
    int asked = 0;
    main.SetFolderChooser([&](HWND, const std::filesystem::path&) {
        ++asked;
        return std::optional<std::filesystem::path>(folder.Path());
    });
    UINT box = 0;
    SetMessageRecorder([&](const std::wstring& text, UINT buttons) {
        messages.push_back(text);
        box = buttons;
        return IDOK;
    });
    Command(ID_OPEN_FOLDER);
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(messages, std::vector<std::wstring>{Wide(ui::TextOf(ui::Text::DownloadBusy))});
    EXPECT_EQ(box, static_cast<UINT>(MB_OK | MB_ICONWARNING));  // a refusal warns
}

// While a download runs, 退出 and the close box ask first; only OK ends the window.
TEST_F(MainWindowTest, ExitAndTheCloseBoxAskWhileADownloadRuns) {
    for (const bool closeBox : {false, true}) {
        CMainDlg& main = Open();
        main.Model().SetActivityProbe([] {
            ui::Activity activity;
            activity.downloading = true;
            return activity;
        });
        int answer = IDCANCEL;
        std::vector<UINT> buttons;
        SetMessageRecorder([&](const std::wstring& text, UINT kind) {
            messages.push_back(text);
            buttons.push_back(kind);
            return answer;
        });
        const auto leave = [&] {
            if (closeBox)
                SendMessageW(main.Handle(), WM_CLOSE, 0, 0);
            else
                Command(ID_EXIT);
        };
        leave();
        EXPECT_FALSE(main.Ended()) << closeBox;
        answer = IDOK;
        leave();
        EXPECT_TRUE(main.Ended()) << closeBox;
        const std::wstring question = Wide(ui::TextOf(ui::Text::ExitDuringDownload));
        EXPECT_EQ(messages, (std::vector<std::wstring>{question, question})) << closeBox;
        EXPECT_EQ(buttons, (std::vector<UINT>(2, MB_OKCANCEL | MB_ICONQUESTION))) << closeBox;
        messages.clear();
    }
}

}  // namespace
}  // namespace pellrun::win32::testing
