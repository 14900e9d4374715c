// The preview player through MCI: a played file's end arrives as MM_MCINOTIFY with the successful
// code, a closed one's as aborted, and a file MCI cannot play is told in a box. Under wine the
// sound goes to an ALSA null device (scripts/windows-check.sh sets it up).
#include <gtest/gtest.h>

#include <vector>

#include "tests/support/wav_fixture.h"
#include "win32/message_box.h"
#include "win32/sound_player.h"

namespace pellrun::win32::testing {
namespace {

// A window that only collects the end-of-playback reports.
class NotifyWindow {
  public:
    NotifyWindow() {
        WNDCLASSW kind{};
        kind.lpfnWndProc = Procedure;
        kind.hInstance = GetModuleHandleW(nullptr);
        kind.lpszClassName = L"PellrunNotifyTest";
        RegisterClassW(&kind);
        window_ = CreateWindowW(L"PellrunNotifyTest", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
        SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }
    ~NotifyWindow() { DestroyWindow(window_); }
    HWND Handle() const { return window_; }

    // Dispatches until a report has come or `seconds` have passed; the reports so far.
    const std::vector<WPARAM>& WaitForReport(DWORD seconds) {
        const ULONGLONG end = GetTickCount64() + seconds * 1000ULL;
        while (codes_.empty() && GetTickCount64() < end) {
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
            MSG message;
            while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
                DispatchMessageW(&message);
        }
        return codes_;
    }

  private:
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == MM_MCINOTIFY) {
            auto* self = reinterpret_cast<NotifyWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
            if (self != nullptr) self->codes_.push_back(wParam);
            return 0;
        }
        return DefWindowProcW(window, message, wParam, lParam);
    }

    HWND window_ = nullptr;
    std::vector<WPARAM> codes_;
};

class SoundPlayerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        SetMessageRecorder([this](const std::wstring& text, UINT) {
            messages.push_back(text);
            return IDOK;
        });
    }
    void TearDown() override { SetMessageRecorder(nullptr); }
    std::filesystem::path Recording(const std::string& name, std::size_t samples) {
        pellrun::testing::WavLayout wav;
        wav.audio.assign(samples, 0x80);
        return folder.Write(name, pellrun::testing::WavBytes(wav));
    }

    pellrun::testing::TempFolder folder;
    NotifyWindow window;
    std::vector<std::wstring> messages;
};

TEST_F(SoundPlayerTest, APlayedFileReportsItsEndAsSuccessful) {
    CSoundPlayer player;
    // A Chinese name reaches MCI as the OS gives it.
    const auto path = folder.Path() / std::filesystem::path(L"欢迎光临.wav");
    std::filesystem::rename(Recording("welcome.wav", 2205), path);  // 0.2 s
    ASSERT_EQ(player.Play(window.Handle(), path), 0u) << (messages.empty() ? "" : "box shown");
    EXPECT_EQ(window.WaitForReport(20), std::vector<WPARAM>{MCI_NOTIFY_SUCCESSFUL});
    EXPECT_EQ(player.Close(), 0u);
    EXPECT_EQ(player.Device(), 0u);
    EXPECT_TRUE(messages.empty());
}

TEST_F(SoundPlayerTest, ClosingDuringPlaybackEndsItWithoutSuccess) {
    CSoundPlayer player;
    ASSERT_EQ(player.Play(window.Handle(), Recording("long.wav", 11025 * 30)), 0u);
    EXPECT_EQ(player.Close(), 0u);
    const auto& codes = window.WaitForReport(5);
    for (const WPARAM code : codes)
        EXPECT_NE(code, static_cast<WPARAM>(MCI_NOTIFY_SUCCESSFUL));
    EXPECT_TRUE(messages.empty());
}

TEST_F(SoundPlayerTest, CloseWithNothingOpenShowsNothing) {
    CSoundPlayer player;
    EXPECT_EQ(player.Close(), 0u);
    EXPECT_TRUE(messages.empty());
}

TEST_F(SoundPlayerTest, AFileMciCannotPlayIsToldWithTheSystemsText) {
    CSoundPlayer player;
    const auto path = folder.Write("not-a-wave.wav", {'n', 'o', 't', ' ', 'a', ' ', 'w', 'a', 'v'});
    const DWORD code = player.Play(window.Handle(), path);
    EXPECT_NE(code, 0u);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], CSoundPlayer::ErrorText(code));
    EXPECT_FALSE(messages[0].empty());
    EXPECT_EQ(player.Device(), 0u);
}

}  // namespace
}  // namespace pellrun::win32::testing
