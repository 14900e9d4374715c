#include "win32/held_keys.h"

#include "win32/win32_api.h"

namespace pellrun::win32 {

namespace {

constexpr LPARAM kKeyWasDown = LPARAM{1} << 30;  // WM_KEYDOWN: the key was down before

bool AnswersABox(WPARAM key) {
    return key == VK_RETURN || key == VK_ESCAPE;
}

LRESULT CALLBACK DropHeldKeys(int code, WPARAM wParam, LPARAM lParam) {
    if (code == MSGF_DIALOGBOX || code == MSGF_MESSAGEBOX) {
        const MSG* message = reinterpret_cast<const MSG*>(lParam);
        if (message->message == WM_KEYDOWN && (message->lParam & kKeyWasDown) != 0 &&
            AnswersABox(message->wParam))
            return 1;
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

}  // namespace

void DropHeldKeysInDialogs() {
    thread_local HHOOK hook = nullptr;
    if (hook == nullptr)
        hook = SetWindowsHookExW(WH_MSGFILTER, DropHeldKeys, nullptr, GetCurrentThreadId());
}

}  // namespace pellrun::win32
