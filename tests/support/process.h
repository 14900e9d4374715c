// Runs a program for a test: arguments passed as they are, stdout and stderr captured, an
// optional signal sent after a delay or once a condition holds, and a time limit after which it
// is killed.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

extern char** environ;

namespace pellrun::testing {

struct ProcessResult {
    int exitCode = -1;  // -1 when it did not exit by itself
    std::string out;
    std::string err;
    double exitMsAfterSignal = -1;  // from the signal to the program's end; -1: no signal sent
};

struct ProcessOptions {
    int signalAfterMs = -1;  // send `signal` this long after the start; -1: never
    // Or send it as soon as this holds (looked at every 20 ms, and whenever output arrives).
    std::function<bool()> signalWhen;
    int signal = SIGINT;
    int timeLimitMs = 60000;
    std::string input;  // written to its standard input, which is then closed
};

inline ProcessResult RunProcess(const std::vector<std::string>& args, ProcessOptions options = {}) {
    int outPipe[2], errPipe[2], inPipe[2];
    if (::pipe(outPipe) != 0 || ::pipe(errPipe) != 0 || ::pipe(inPipe) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, inPipe[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], STDERR_FILENO);
    std::vector<char*> argv;
    for (const auto& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(inPipe[0]);
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    ProcessResult result;
    if (spawned != 0) {
        ::close(inPipe[1]);
        ::close(outPipe[0]);
        ::close(errPipe[0]);
        return result;
    }
    if (!options.input.empty()) {
        [[maybe_unused]] auto written =
            ::write(inPipe[1], options.input.data(), options.input.size());
    }
    ::close(inPipe[1]);

    const auto start = std::chrono::steady_clock::now();
    auto elapsedMs = [&] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now() - start)
            .count();
    };
    bool signalled = false;
    std::chrono::steady_clock::time_point signalledAt;
    const auto signalDue = [&] {
        return (options.signalAfterMs >= 0 && elapsedMs() >= options.signalAfterMs) ||
               (options.signalWhen && options.signalWhen());
    };
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    int open = 2;
    while (open > 0 && elapsedMs() < options.timeLimitMs) {
        if (!signalled && signalDue()) {
            ::kill(pid, options.signal);
            signalled = true;
            signalledAt = std::chrono::steady_clock::now();
        }
        if (::poll(fds, 2, 20) <= 0) continue;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
            char buffer[4096];
            ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n <= 0) {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            } else {
                (i == 0 ? result.out : result.err).append(buffer, static_cast<std::size_t>(n));
            }
        }
    }
    for (auto& fd : fds)
        if (fd.fd >= 0) ::close(fd.fd);
    if (open > 0) ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    if (signalled)
        result.exitMsAfterSignal = std::chrono::duration<double, std::milli>(
                                       std::chrono::steady_clock::now() - signalledAt)
                                       .count();
    return result;
}

}  // namespace pellrun::testing
