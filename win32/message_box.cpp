#include "win32/message_box.h"

#include <filesystem>

namespace pellrun::win32 {

namespace {

MessageRecorder& Recorder() {
    static MessageRecorder recorder;
    return recorder;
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
    return MessageBoxW(owner, text.c_str(), title.c_str(), buttons);
}

void SetMessageRecorder(MessageRecorder recorder) {
    Recorder() = std::move(recorder);
}

}  // namespace pellrun::win32
