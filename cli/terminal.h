// What the command line needs from the operating system's terminal, one implementation per OS
// (terminal_posix.cpp, terminal_win32.cpp): whether output goes to a terminal, an answer typed at
// the prompt, and the preview player. Signals are signal_scope.h's.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pellrun::cli {

// The program's arguments as UTF-8 (Windows: from the UTF-16 command line, whatever the ANSI code
// page; POSIX: as they are).
std::vector<std::string> Utf8Arguments(int argc, char** argv);

// Makes the terminal show and send UTF-8 (Windows: the console's code pages; POSIX: nothing).
void UseUtf8Terminal();

bool StdoutIsTerminal();

// One line typed on the terminal, without its line end. Gives up (nullopt) when the input ends
// or `stopped` returns true; `stopped` is asked at least every 100 ms.
std::optional<std::string> ReadAnswerLine(const std::function<bool()>& stopped);

// Plays one recording at a time; `ended` runs on another thread when playback ends, also when
// it could not start or was closed.
class PreviewPlayer {
  public:
    PreviewPlayer();
    ~PreviewPlayer();  // closes and waits
    PreviewPlayer(const PreviewPlayer&) = delete;
    PreviewPlayer& operator=(const PreviewPlayer&) = delete;

    // False when the player cannot be started (then `ended` is not called).
    bool Play(const std::filesystem::path& file, std::function<void()> ended);
    void Close();  // ends what plays; `ended` follows
    void Wait();   // until the last playback has ended

  private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace pellrun::cli
