// The one way pellrun-cli handles Ctrl-C, SIGTERM and SIGHUP (on Windows Ctrl-C, Ctrl-Break and
// the console being closed): while a SignalScope lives they do not end the process. The first is
// recorded and the stop flag goes to 1, so a download or a read stops between two frames, and a
// sequence that must not be cut (a configuration write between its erase and its last copy)
// runs to its end. The command then ends with 128 + the signal.
#pragma once

#include <atomic>

namespace pellrun::cli {

class SignalScope {
  public:
    SignalScope();
    ~SignalScope();
    SignalScope(const SignalScope&) = delete;
    SignalScope& operator=(const SignalScope&) = delete;

    // The first signal caught (SIGINT for Ctrl-C on Windows, SIGHUP for a closed console), or 0.
    int Signal() const;
    // 128 + Signal(), or 0 when none was caught.
    int ExitCode() const;
    // 1 once a signal was caught; what the engine and the flash reads poll.
    const std::atomic<int>& StopFlag() const;
};

}  // namespace pellrun::cli
