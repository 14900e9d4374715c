// The main window with its device commands: 设备连接 answered through the connect dialog, and
// helpers that read the toolbar.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tests/win32/view_fixture.h"
#include "win32/resource_ids.h"
#include "win32/text.h"

namespace pellrun::win32::testing {

inline std::wstring ButtonText(HWND toolbar, int command) {
    wchar_t text[64] = {};
    SendMessageW(toolbar, TB_GETBUTTONTEXTW, static_cast<WPARAM>(command),
                 reinterpret_cast<LPARAM>(text));
    return text;
}

inline bool ButtonEnabled(HWND toolbar, int command) {
    return SendMessageW(toolbar, TB_ISBUTTONENABLED, static_cast<WPARAM>(command), 0) != 0;
}

constexpr int kModuleButtons[] = {ID_DOWNLOAD, ID_DOWNLOAD_STOP, ID_PLAY_TEST, ID_DEVICE_SET};

struct ConnectChoice {
    std::wstring port;
    bool lowSpeed = false;
    bool noHandshake = false;
};

class DeviceCommandsTest : public MainWindowTest {
  protected:
    // Answers the connect dialog with `choice` at its first opening and cancels it afterwards
    // (the dialog comes back after a failed attempt).
    std::unique_ptr<ModalWatch> AnswerConnectDialog(const ConnectChoice& choice) {
        return std::make_unique<ModalWatch>(
            [this, choice](HWND dialog) {
                connectCaptions.push_back(WindowText(dialog));
                if (connectCaptions.size() > 1) {
                    PostMessageW(dialog, WM_COMMAND, IDC_CONNECT_CANCEL, 0);
                    return;
                }
                SetWindowTextW(GetDlgItem(dialog, IDC_PORT_LIST), choice.port.c_str());
                CheckDlgButton(dialog, IDC_LOW_SPEED, choice.lowSpeed ? BST_CHECKED : 0);
                CheckDlgButton(dialog, IDC_NO_HANDSHAKE, choice.noHandshake ? BST_CHECKED : 0);
                PostMessageW(dialog, WM_COMMAND, IDC_CONNECT_OK, 0);
            },
            ModalWatch::Closing::ByInspect);
    }

    // 设备连接 with `choice`, waiting for the attempt's end.
    void Connect(const ConnectChoice& choice) {
        auto watch = AnswerConnectDialog(choice);
        Command(ID_DEVICE_CONNECT);
        EXPECT_TRUE(DispatchUntil([&] { return !window->Model().Connecting(); }));
    }

    void ExpectModuleButtons(bool enabled) {
        for (int command : kModuleButtons)
            EXPECT_EQ(ButtonEnabled(window->Toolbar(), command), enabled) << command;
    }

    std::vector<std::wstring> connectCaptions;
};

// Serves what is queued now; an exchange started by it has ended when it returns.
inline void DispatchPending() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

}  // namespace pellrun::win32::testing
