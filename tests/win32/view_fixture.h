// Opens the main window without a loop of its own, and helpers that read what it shows.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/temp_folder.h"
#include "win32/app.h"
#include "win32/main_dlg.h"
#include "win32/message_box.h"
#include "win32/win32_api.h"

namespace pellrun::win32::testing {

inline std::wstring WindowText(HWND window) {
    wchar_t text[1024] = {};
    GetWindowTextW(window, text, 1024);
    return text;
}

inline RECT ClientRectOf(HWND parent, HWND control) {
    RECT r{};
    GetWindowRect(control, &r);
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

// Runs `inspect` on each modal dialog the calling thread opens, then closes that dialog with
// IDCANCEL, unless `answers` is set: then `inspect` posts the dialog's answer itself.
class ModalWatch {
  public:
    enum class Closing { Cancel, ByInspect };
    explicit ModalWatch(std::function<void(HWND)> inspect, Closing closing = Closing::Cancel) {
        Current() = this;
        inspect_ = std::move(inspect);
        closing_ = closing;
        hook_ = SetWindowsHookExW(WH_CBT, Hook, nullptr, GetCurrentThreadId());
    }
    ~ModalWatch() {
        UnhookWindowsHookEx(hook_);
        Current() = nullptr;
    }
    int Seen() const { return seen_; }

  private:
    static ModalWatch*& Current() {
        static ModalWatch* current = nullptr;
        return current;
    }
    static LRESULT CALLBACK Hook(int code, WPARAM wParam, LPARAM lParam) {
        ModalWatch* self = Current();
        if (code == HCBT_ACTIVATE && self != nullptr) {
            HWND dialog = reinterpret_cast<HWND>(wParam);
            wchar_t kind[32] = {};
            GetClassNameW(dialog, kind, 32);
            if (std::wstring(kind) == L"#32770" && GetWindow(dialog, GW_OWNER) != nullptr) {
                ++self->seen_;
                self->inspect_(dialog);
                if (self->closing_ == Closing::Cancel)
                    PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
            }
        }
        return CallNextHookEx(nullptr, code, wParam, lParam);
    }

    std::function<void(HWND)> inspect_;
    Closing closing_ = Closing::Cancel;
    HHOOK hook_ = nullptr;
    int seen_ = 0;
};

// Serves the thread's messages until `done` holds or `ms` have passed; whether it holds.
inline bool DispatchUntil(const std::function<bool()>& done, unsigned ms = 20000) {
    const ULONGLONG deadline = GetTickCount64() + ms;
    while (!done()) {
        if (GetTickCount64() > deadline) return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    return true;
}

// The port the virtual module answers on (COM5 in scripts/windows-check.sh); empty without one.
inline std::string ModulePort() {
    const char* port = std::getenv("PELLRUN_MODULE_PORT");
    return port != nullptr ? port : "";
}

class MainWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        InitControls();
        SetMessageRecorder([this](const std::wstring& text, UINT) {
            messages.push_back(text);
            return IDOK;
        });
    }
    void TearDown() override {
        window.reset();
        SetMessageRecorder(nullptr);
    }
    CMainDlg& Open() {
        window = std::make_unique<CMainDlg>(SettingsPath());
        EXPECT_NE(window->Create(), nullptr);
        return *window;
    }
    std::string SettingsPath() const { return (folder.Path() / "settings.ini").string(); }
    HWND Control(int id) const { return GetDlgItem(window->Handle(), id); }
    void Command(int id) { SendMessageW(window->Handle(), WM_COMMAND, id, 0); }

    pellrun::testing::TempFolder folder;
    std::unique_ptr<CMainDlg> window;
    std::vector<std::wstring> messages;
};

}  // namespace pellrun::win32::testing
