// The keys an operator presses in the two download prompts: Enter presses the button that has the
// focus as it opens (全速下载, 继续下载), Esc chooses nothing. The keys arrive as the keyboard
// sends them, to the control with the focus, while the dialog runs modally.
#include <gtest/gtest.h>

#include "core/download/station_events.h"
#include "win32/download_dlgs.h"
#include "win32/message_box.h"
#include "win32/win32_api.h"

namespace pellrun::win32::testing {
namespace {

// Presses `key` on the control with the focus once the modal dialog's own loop runs.
class KeyAfterOpening {
  public:
    explicit KeyAfterOpening(WPARAM key) {
        Key() = key;
        timer_ = SetTimer(nullptr, 0, 50, Press);
        giveUp_ = SetTimer(nullptr, 0, 5000, GiveUp);
    }
    ~KeyAfterOpening() {
        KillTimer(nullptr, timer_);
        KillTimer(nullptr, giveUp_);
    }

  private:
    static WPARAM& Key() {
        static WPARAM key = 0;
        return key;
    }
    static void CALLBACK Press(HWND, UINT, UINT_PTR timer, DWORD) {
        KillTimer(nullptr, timer);
        HWND focus = GetFocus();
        ASSERT_NE(focus, nullptr) << "nothing has the focus";
        PostMessageW(focus, WM_KEYDOWN, Key(), 0);
        PostMessageW(focus, WM_KEYUP, Key(), 0xC0000000);
    }
    // A key the dialog ignored leaves it open: it is closed without a choice, and the case fails.
    static void CALLBACK GiveUp(HWND, UINT, UINT_PTR timer, DWORD) {
        KillTimer(nullptr, timer);
        PostMessageW(GetActiveWindow(), WM_COMMAND, IDCANCEL, 0);
    }
    UINT_PTR timer_ = 0;
    UINT_PTR giveUp_ = 0;
};

TEST(DownloadPromptKeysTest, EnterPressesTheFocusedModeAndEscChoosesNone) {
    struct Case {
        WPARAM key;
        ui::DownloadMode mode;
    };
    for (const Case& c :
         {Case{VK_RETURN, ui::DownloadMode::FullSpeed}, Case{VK_ESCAPE, ui::DownloadMode::None}}) {
        CDownloadModeDlg prompt(VerifyMode::Full);
        KeyAfterOpening press(c.key);
        prompt.RunModal(nullptr);
        EXPECT_EQ(prompt.Model().Mode(), c.mode) << "key " << c.key;
    }
}

TEST(DownloadPromptKeysTest, EnterContinuesAfterAModuleAndEscFinishes) {
    ModuleEnd done;
    done.outcome = ModuleOutcome::Done;
    done.verified = VerifyMode::Full;
    struct Case {
        WPARAM key;
        bool continues;
    };
    for (const Case& c : {Case{VK_RETURN, true}, Case{VK_ESCAPE, false}}) {
        CDownloadDoneDlg prompt(ui::CompletionPromptModel(done, 1));
        KeyAfterOpening press(c.key);
        prompt.RunModal(nullptr);
        EXPECT_EQ(prompt.Model().ContinueResult(), c.continues) << "key " << c.key;
    }
}

// Return held down since before the box opened: Windows repeats its WM_KEYDOWN, each marked as
// from a key already down. The repeats answer nothing; the box waits for the next keystroke.
class HeldThenPressed {
  public:
    HeldThenPressed() {
        Pressed() = false;
        held_ = SetTimer(nullptr, 0, 50, Hold);
        press_ = SetTimer(nullptr, 0, 400, Press);
    }
    ~HeldThenPressed() {
        KillTimer(nullptr, held_);
        KillTimer(nullptr, press_);
    }
    // The new keystroke was sent: the box was still open for it.
    static bool& Pressed() {
        static bool pressed = false;
        return pressed;
    }

  private:
    static constexpr LPARAM kRepeat = 0x40000001;  // the key was down before; one repeat
    static void CALLBACK Hold(HWND, UINT, UINT_PTR timer, DWORD) {
        KillTimer(nullptr, timer);
        for (int i = 0; i < 20; ++i)
            PostMessageW(GetFocus(), WM_KEYDOWN, VK_RETURN, kRepeat);
    }
    static void CALLBACK Press(HWND, UINT, UINT_PTR timer, DWORD) {
        KillTimer(nullptr, timer);
        Pressed() = true;
        PostMessageW(GetFocus(), WM_KEYUP, VK_RETURN, 0xC0000001);
        PostMessageW(GetFocus(), WM_KEYDOWN, VK_RETURN, 1);
        PostMessageW(GetFocus(), WM_KEYUP, VK_RETURN, 0xC0000001);
    }
    UINT_PTR held_ = 0;
    UINT_PTR press_ = 0;
};

TEST(DownloadPromptKeysTest, AHeldReturnAnswersOnlyOnItsNextKeystroke) {
    ModuleEnd done;
    done.outcome = ModuleOutcome::Done;
    done.verified = VerifyMode::Full;
    {
        CDownloadDoneDlg prompt(ui::CompletionPromptModel(done, 1));
        HeldThenPressed keys;
        prompt.RunModal(nullptr);
        EXPECT_TRUE(HeldThenPressed::Pressed()) << "the completion prompt took a repeat";
        EXPECT_TRUE(prompt.Model().ContinueResult());
    }
    {
        HeldThenPressed keys;
        EXPECT_EQ(ShowMessage(nullptr, L"此模块已含本次录音", MB_OKCANCEL | MB_DEFBUTTON2),
                  IDCANCEL);
        EXPECT_TRUE(HeldThenPressed::Pressed()) << "the message box took a repeat";
    }
}

}  // namespace
}  // namespace pellrun::win32::testing
