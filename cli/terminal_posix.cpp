// The terminal on Linux and other POSIX systems.
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <mutex>
#include <thread>

#include "cli/terminal.h"

// POSIX leaves this declaration to the program. Passing it on gives the player the same
// environment, and so the same display and sound settings.
extern char** environ;

namespace pellrun::cli {

std::vector<std::string> Utf8Arguments(int argc, char** argv) {
    return {argv, argv + argc};
}

void UseUtf8Terminal() {}

bool StdoutIsTerminal() {
    return ::isatty(STDOUT_FILENO) == 1;
}

std::optional<std::string> ReadAnswerLine(const std::function<bool()>& stopped) {
    std::string line;
    while (!stopped()) {
        pollfd input{STDIN_FILENO, POLLIN, 0};
        // The 100 ms limit brings the loop back to `stopped`. A signal also ends poll early with
        // -1, which takes the same path.
        if (::poll(&input, 1, 100) <= 0) continue;
        char c = 0;
        // One unbuffered byte at a time, so whatever follows the line feed stays for the next
        // question. Input that ends in mid-line gives no answer, and the partial line is dropped.
        if (::read(STDIN_FILENO, &c, 1) != 1) return std::nullopt;
        if (c == '\n') return line;
        line += c;
    }
    return std::nullopt;
}

// GStreamer's command-line player, arguments passed as they are (no shell); its exit is the end
// of playback.
struct PreviewPlayer::State {
    std::mutex mutex;
    pid_t pid = -1;
    std::thread waiter;
};

PreviewPlayer::PreviewPlayer() : state_(std::make_unique<State>()) {}

PreviewPlayer::~PreviewPlayer() {
    Close();
    Wait();
}

bool PreviewPlayer::Play(const std::filesystem::path& file, std::function<void()> ended) {
    // Joins the previous waiter first, because assigning to a joinable std::thread terminates the
    // program. For the same reason `ended` must not call Play or Wait: the thread would join
    // itself.
    Wait();
    std::string name = file.string();
    char* argv[] = {const_cast<char*>("gst-play-1.0"), const_cast<char*>("--quiet"),
                    const_cast<char*>("--no-interactive"), name.data(), nullptr};
    pid_t pid = -1;
    // Failure returns before a waiter exists, so `ended` is not called.
    if (::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv, environ) != 0) return false;
    {
        std::lock_guard lock(state_->mutex);
        state_->pid = pid;
    }
    // The raw state pointer stays valid because the destructor joins this thread before state_ is
    // freed.
    state_->waiter = std::thread([state = state_.get(), pid, ended = std::move(ended)] {
        int status = 0;
        ::waitpid(pid, &status, 0);
        {
            std::lock_guard lock(state->mutex);
            if (state->pid == pid) state->pid = -1;
        }
        // Called without the lock, so `ended` may call Close.
        if (ended) ended();
    });
    return true;
}

void PreviewPlayer::Close() {
    std::lock_guard lock(state_->mutex);
    if (state_->pid > 0) ::kill(state_->pid, SIGTERM);
}

void PreviewPlayer::Wait() {
    if (state_->waiter.joinable()) state_->waiter.join();
}

}  // namespace pellrun::cli
