#include "win32/message_box.h"

#include <filesystem>

#include "win32/held_keys.h"
#include "win32/text.h"

namespace pellrun::win32 {

namespace {

MessageRecorder& Recorder() {
    static MessageRecorder recorder;
    return recorder;
}

UINT IconOf(ui::Severity severity) {
    switch (severity) {
        case ui::Severity::Information:
            return MB_ICONINFORMATION;
        case ui::Severity::Warning:
            return MB_ICONWARNING;
        case ui::Severity::Error:
            break;
    }
    return MB_ICONERROR;
}

}  // namespace

std::wstring ApplicationTitle() {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    return std::filesystem::path(path).stem().wstring();
}

int ShowMessage(HWND owner, const std::wstring& text, UINT buttons, const std::wstring& caption) {
    if (Recorder()) return Recorder()(text, buttons);
    const std::wstring title = caption.empty() ? ApplicationTitle() : caption;
    DropHeldKeysInDialogs();
    return MessageBoxW(owner, text.c_str(), title.c_str(), buttons);
}

int ShowMessage(HWND owner, const ui::Notice& notice) {
    return ShowMessage(owner, Wide(notice.text), MB_OK | IconOf(notice.severity));
}

int ShowMessage(HWND owner, ui::Text text) {
    return ShowMessage(owner, ui::NoticeOf(text));
}

void SetMessageRecorder(MessageRecorder recorder) {
    Recorder() = std::move(recorder);
}

}  // namespace pellrun::win32
