// The terminal on Windows: the console (or whatever stdin and stdout were redirected to), the
// multimedia player for the preview, and the console's Ctrl-C.
#include <windows.h>
// windows.h first: the multimedia header needs its types.
#include <io.h>
#include <mmsystem.h>
#include <shellapi.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cwchar>
#include <mutex>
#include <thread>

#include "cli/terminal.h"

namespace pellrun::cli {

namespace {

std::string Utf8FromWide(const wchar_t* text, int length) {
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(std::max(size, 0)), '\0');
    if (size > 0)
        ::WideCharToMultiByte(CP_UTF8, 0, text, length, out.data(), size, nullptr, nullptr);
    return out;
}

}  // namespace

std::vector<std::string> Utf8Arguments(int argc, char** argv) {
    int count = 0;
    LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (wide == nullptr) return {argv, argv + argc};
    std::vector<std::string> arguments;
    for (int i = 0; i < count; ++i)
        arguments.push_back(Utf8FromWide(wide[i], static_cast<int>(std::wcslen(wide[i]))));
    ::LocalFree(wide);
    return arguments;
}

void UseUtf8Terminal() {
    ::SetConsoleOutputCP(CP_UTF8);
    ::SetConsoleCP(CP_UTF8);
}

bool StdoutIsTerminal() {
    return ::_isatty(::_fileno(stdout)) != 0;
}

namespace {

// A console: waits for a key press, then lets the console edit the line (with echo) up to Enter.
std::optional<std::string> ReadConsoleLine(HANDLE input, const std::function<bool()>& stopped) {
    while (!stopped()) {
        if (::WaitForSingleObject(input, 100) != WAIT_OBJECT_0) continue;
        INPUT_RECORD record{};
        DWORD count = 0;
        if (!::PeekConsoleInputW(input, &record, 1, &count) || count == 0) continue;
        if (record.EventType != KEY_EVENT || !record.Event.KeyEvent.bKeyDown) {
            ::ReadConsoleInputW(input, &record, 1, &count);  // mouse, focus, key release: drop
            continue;
        }
        wchar_t line[256];
        DWORD read = 0;
        if (!::ReadConsoleW(input, line, 255, &read, nullptr)) return std::nullopt;
        while (read > 0 && (line[read - 1] == L'\n' || line[read - 1] == L'\r'))
            --read;
        return Utf8FromWide(line, static_cast<int>(read));
    }
    return std::nullopt;
}

// Byte by byte up to a line feed (a carriage return before it is dropped). A pipe is read only
// once something has arrived, so a stop is seen while nothing comes; a file has it all already.
std::optional<std::string> ReadByteLine(HANDLE input, bool pipe,
                                        const std::function<bool()>& stopped) {
    std::string line;
    while (!stopped()) {
        if (pipe) {
            DWORD available = 0;
            if (!::PeekNamedPipe(input, nullptr, 0, nullptr, &available, nullptr))
                return std::nullopt;
            if (available == 0) {
                ::Sleep(50);
                continue;
            }
        }
        char c = 0;
        DWORD read = 0;
        if (!::ReadFile(input, &c, 1, &read, nullptr) || read != 1) return std::nullopt;
        if (c == '\n') {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            return line;
        }
        line += c;
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> ReadAnswerLine(const std::function<bool()>& stopped) {
    HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
    if (input == nullptr || input == INVALID_HANDLE_VALUE) return std::nullopt;
    switch (::GetFileType(input)) {
        case FILE_TYPE_CHAR: {
            DWORD mode = 0;
            if (::GetConsoleMode(input, &mode)) return ReadConsoleLine(input, stopped);
            return ReadByteLine(input, false, stopped);  // NUL and other character devices
        }
        case FILE_TYPE_PIPE:
            return ReadByteLine(input, true, stopped);
        default:
            return ReadByteLine(input, false, stopped);
    }
}

// PlaySoundW plays synchronously on a thread of its own; its return is the end of playback.
// PlaySoundW with no sound stops what plays.
struct PreviewPlayer::State {
    std::thread player;
};

PreviewPlayer::PreviewPlayer() : state_(std::make_unique<State>()) {}

PreviewPlayer::~PreviewPlayer() {
    Close();
    Wait();
}

bool PreviewPlayer::Play(const std::filesystem::path& file, std::function<void()> ended) {
    Wait();
    state_->player = std::thread([file, ended = std::move(ended)] {
        ::PlaySoundW(file.c_str(), nullptr, SND_FILENAME | SND_SYNC | SND_NODEFAULT);
        if (ended) ended();
    });
    return true;
}

void PreviewPlayer::Close() {
    ::PlaySoundW(nullptr, nullptr, 0);
}

void PreviewPlayer::Wait() {
    if (state_->player.joinable()) state_->player.join();
}

}  // namespace pellrun::cli
