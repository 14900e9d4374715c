// Every window fits a 1024 × 768 screen less a Windows 11 task bar (48 pixels at 100 %, 72 at
// 150 %) at the dpi of the run: scripts/windows-check.sh runs this program at 96 dpi with the
// other tests and once more at 144 dpi (150 %). Two measures: each template's size as Windows
// makes it in 9-pt 宋体, whose dialog units are 1.5 pixels at 96 dpi (wine's stand-in fonts are
// wider), and each dialog as wine opens it through the dialog base, which scrolls what is too
// large.
#include <vector>

#include "tests/win32/device_fixture.h"
#include "win32/dialog_base.h"
#include "win32/settings_dlg.h"

namespace pellrun::win32::testing {
namespace {

int ScreenDpi() {
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return dpi;
}

std::vector<int> DialogTemplates() {
    std::vector<int> ids;
    EnumResourceNamesW(
        nullptr, RT_DIALOG,
        [](HMODULE, LPCWSTR, LPWSTR name, LONG_PTR found) -> BOOL {
            if (IS_INTRESOURCE(name))
                reinterpret_cast<std::vector<int>*>(found)->push_back(
                    static_cast<int>(reinterpret_cast<ULONG_PTR>(name)));
            return TRUE;
        },
        reinterpret_cast<LONG_PTR>(&ids));
    return ids;
}

// What a DIALOGEX template holds before its font and controls.
#pragma pack(push, 1)
struct DialogTemplateHead {
    WORD version, signature;
    DWORD helpId, exStyle, style;
    WORD items;
    short x, y, cx, cy;
};
#pragma pack(pop)

DialogTemplateHead HeadOf(int id) {
    HRSRC found = FindResourceW(nullptr, MAKEINTRESOURCEW(id), RT_DIALOG);
    const void* bytes = found != nullptr ? LockResource(LoadResource(nullptr, found)) : nullptr;
    DialogTemplateHead head{};
    if (bytes != nullptr) head = *static_cast<const DialogTemplateHead*>(bytes);
    return head;
}

// The window 宋体 9 pt gives template `id` at `dpi`: its client area from the units, and the
// frame for its styles.
RECT SongtiWindowOf(int id, int dpi) {
    const DialogTemplateHead head = HeadOf(id);
    const auto pixels = [&](int units) { return MulDiv(units * 3, dpi, 2 * 96); };
    RECT frame{0, 0, pixels(head.cx), pixels(head.cy)};
    AdjustWindowRectEx(&frame, head.style, FALSE, head.exStyle);
    return frame;
}

bool Scrolls(HWND window) {
    return (GetWindowLongW(window, GWL_STYLE) & (WS_HSCROLL | WS_VSCROLL)) != 0;
}

bool Inside(const RECT& outer, const RECT& inner) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

std::string Shown(const RECT& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + " " +
           std::to_string(r.right - r.left) + " x " + std::to_string(r.bottom - r.top);
}

class DialogFitTest : public DeviceCommandsTest {
  protected:
    void SetUp() override {
        DeviceCommandsTest::SetUp();
        SetWorkAreaOverride(work);
    }
    void TearDown() override {
        DeviceCommandsTest::TearDown();
        SetWorkAreaOverride(std::nullopt);
    }
    void ExpectFits(HWND window, int id) {
        RECT frame{};
        GetWindowRect(window, &frame);
        EXPECT_TRUE(Inside(work, frame))
            << "template " << id << ": " << Shown(frame) << " at " << dpi << " dpi";
    }

    const int dpi = ScreenDpi();
    const RECT work{0, 0, 1024, 768 - MulDiv(48, dpi, 96)};
};

// 分路设置 (521 × 251 units) is 1190 pixels wide at 150 %: the dialog base scrolls it. Any other
// template too large for the screen is a new fault.
TEST_F(DialogFitTest, TemplatesFitInSongtiExceptThoseThatScroll) {
    ASSERT_EQ(HeadOf(IDD_CHANNEL_SET).signature, 0xFFFF);  // DIALOGEX
    for (int id : DialogTemplates()) {
        if (id == IDD_MAIN) continue;  // sized by the window itself, measured below
        const RECT frame = SongtiWindowOf(id, dpi);
        const bool fits =
            frame.right - frame.left <= work.right && frame.bottom - frame.top <= work.bottom;
        const bool scrolls = id == IDD_CHANNEL_SET && dpi > 96;
        EXPECT_EQ(fits, !scrolls) << "template " << id << ": " << Shown(frame) << " at " << dpi
                                  << " dpi";
    }
}

// At 100 % every dialog is as its template lays it out; at 150 % one too large scrolls.
TEST_F(DialogFitTest, EveryDialogFitsTheWorkArea) {
    CMainDlg& main = Open();
    ExpectFits(main.Handle(), IDD_MAIN);
    const std::vector<int> templates = DialogTemplates();
    EXPECT_GE(templates.size(), 12u);
    for (int id : templates) {
        if (id == IDD_MAIN) continue;
        CTemplateDlg dialog(id);
        ASSERT_NE(dialog.Create(main.Handle()), nullptr) << id;
        ExpectFits(dialog.Handle(), id);
        if (dpi == 96) EXPECT_FALSE(Scrolls(dialog.Handle())) << id;
    }
}

// 分路设置 is wider than the work area at 150 %: scrolled to its far corner, 读取 and the last
// channel's controls are in view and answer.
TEST_F(DialogFitTest, ChannelSettingsReachEveryControl) {
    Open();
    CChannelSetDlg dialog(window->Exchanges());
    ASSERT_NE(dialog.Create(window->Handle()), nullptr);
    HWND shown = dialog.Handle();
    const auto inView = [&](int id) {
        RECT client{};
        GetClientRect(shown, &client);
        return Inside(client, ClientRectOf(shown, GetDlgItem(shown, id)));
    };
    if (!Scrolls(shown)) {
        EXPECT_EQ(dpi, 96);
        RECT read{459, 215, 49, 17};  // its place and size in template 140, mapped apart
        MapDialogRect(shown, &read);
        read.right += read.left;
        read.bottom += read.top;
        const RECT placed = ClientRectOf(shown, GetDlgItem(shown, IDC_CHANNEL_READ));
        EXPECT_EQ(Shown(placed), Shown(read));
        return;
    }
    EXPECT_GT(dpi, 96);
    EXPECT_FALSE(inView(IDC_CHANNEL_READ));
    SendMessageW(shown, WM_HSCROLL, SB_BOTTOM, 0);
    SendMessageW(shown, WM_VSCROLL, SB_BOTTOM, 0);
    for (int id : {IDC_CHANNEL_READ, IDC_CHANNEL_WRITE, IDC_CHANNEL_DEVICE_ID, 1056, 1055})
        EXPECT_TRUE(inView(id)) << id;
    SendMessageW(shown, WM_COMMAND, IDC_CHANNEL_READ, 0);
    EXPECT_EQ(messages.size(), 1u);  // the read failed: no module is connected
    SendMessageW(shown, WM_HSCROLL, SB_TOP, 0);
    SendMessageW(shown, WM_VSCROLL, SB_TOP, 0);
    EXPECT_TRUE(inView(1071));  // the first channel's input list
}

}  // namespace
}  // namespace pellrun::win32::testing
