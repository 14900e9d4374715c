// The keys an operator presses in the two download prompts: Enter presses the button that has the
// focus as it opens (全速下载, 继续下载), Esc chooses nothing. The keys arrive as the keyboard
// sends them, to the control with the focus, while the dialog runs modally.
#include <gtest/gtest.h>

#include "core/download/station_events.h"
#include "win32/download_dlgs.h"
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

}  // namespace
}  // namespace pellrun::win32::testing
