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

    // The window connected to the virtual module (COM5 in scripts/windows-check.sh), or none when
    // this run gives no module: the test then skips with kNoModule.
    CMainDlg* OpenOnModule() {
        const std::string port = ModulePort();
        if (port.empty()) return nullptr;
        CMainDlg& main = Open();
        Connect({Wide(port)});
        return &main;
    }
    static constexpr const char* kNoModule = "no virtual module (PELLRUN_MODULE_PORT)";

    void ExpectModuleButtons(bool enabled) {
        for (int command : kModuleButtons)
            EXPECT_EQ(ButtonEnabled(window->Toolbar(), command), enabled) << command;
    }

    std::vector<std::wstring> connectCaptions;
};

// One dialog of the window opened over it without a loop of its own, and what its tests read
// and do in it. The dialog goes first at the end: what it started posts to the main window.
template <typename Dialog>
class DialogTest : public DeviceCommandsTest {
  protected:
    void TearDown() override {
        dialog.reset();
        DeviceCommandsTest::TearDown();
    }
    Dialog& Show(std::unique_ptr<Dialog> opened) {
        dialog = std::move(opened);
        EXPECT_NE(dialog->Create(this->window->Handle()), nullptr);
        return *dialog;
    }
    HWND Item(int id) const { return GetDlgItem(dialog->Handle(), id); }
    void Press(int id) { SendMessageW(dialog->Handle(), WM_COMMAND, id, 0); }
    bool Ticked(int id) const { return IsDlgButtonChecked(dialog->Handle(), id) == BST_CHECKED; }
    int Selection(int list) const {
        return static_cast<int>(SendMessageW(Item(list), CB_GETCURSEL, 0, 0));
    }
    // As the dialog itself selects: no notice is sent.
    void Select(int list, int position) {
        SendMessageW(Item(list), CB_SETCURSEL, static_cast<WPARAM>(position), 0);
    }
    // As the operator chooses: the selection and its notice.
    void Choose(int list, int position) {
        Select(list, position);
        SendMessageW(dialog->Handle(), WM_COMMAND, MAKEWPARAM(list, CBN_SELCHANGE),
                     reinterpret_cast<LPARAM>(Item(list)));
    }
    std::vector<std::wstring> Entries(int list) const {
        std::vector<std::wstring> texts;
        for (int i = 0; i < SendMessageW(Item(list), CB_GETCOUNT, 0, 0); ++i) {
            wchar_t text[64] = {};
            SendMessageW(Item(list), CB_GETLBTEXT, static_cast<WPARAM>(i),
                         reinterpret_cast<LPARAM>(text));
            texts.push_back(text);
        }
        return texts;
    }

    std::unique_ptr<Dialog> dialog;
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
