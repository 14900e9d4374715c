#include "win32/sound_player.h"

#include "win32/message_box.h"

namespace pellrun::win32 {

CSoundPlayer::~CSoundPlayer() {
    if (device_ != 0) mciSendCommandW(device_, MCI_CLOSE, 0, 0);
}

DWORD CSoundPlayer::Play(HWND window, const std::filesystem::path& path) {
    if (device_ != 0) Close();
    const std::wstring name = path.wstring();
    MCI_OPEN_PARMSW open{};
    open.lpstrElementName = name.c_str();
    if (const DWORD code =
            mciSendCommandW(0, MCI_OPEN, MCI_OPEN_ELEMENT, reinterpret_cast<DWORD_PTR>(&open))) {
        ShowMciError(code);
        return code;
    }
    device_ = open.wDeviceID;
    MCI_PLAY_PARMS play{};
    play.dwCallback = reinterpret_cast<DWORD_PTR>(window);
    if (const DWORD code =
            mciSendCommandW(device_, MCI_PLAY, MCI_NOTIFY, reinterpret_cast<DWORD_PTR>(&play))) {
        ShowMciError(code);
        Close();
        return code;
    }
    return 0;
}

DWORD CSoundPlayer::Close() {
    if (device_ == 0) return 0;
    if (const DWORD code = mciSendCommandW(device_, MCI_CLOSE, 0, 0)) {
        ShowMciError(code);
        return code;
    }
    device_ = 0;
    return 0;
}

std::wstring CSoundPlayer::ErrorText(DWORD code) {
    wchar_t text[256] = {};
    if (!mciGetErrorStringW(code, text, 256) || text[0] == L'\0') return L"Unknown Error";
    return text;
}

void CSoundPlayer::ShowMciError(DWORD code) const {
    if (code != 0) ShowMessage(nullptr, ErrorText(code));
}

}  // namespace pellrun::win32
