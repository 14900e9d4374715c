// Opens the main window without a loop of its own, and helpers that read what it shows.
#pragma once

#include <gtest/gtest.h>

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

// Runs `inspect` on the next modal dialog the calling thread opens, then closes that dialog.
class ModalWatch {
  public:
    explicit ModalWatch(std::function<void(HWND)> inspect) {
        Current() = this;
        inspect_ = std::move(inspect);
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
                PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
            }
        }
        return CallNextHookEx(nullptr, code, wParam, lParam);
    }

    std::function<void(HWND)> inspect_;
    HHOOK hook_ = nullptr;
    int seen_ = 0;
};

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
