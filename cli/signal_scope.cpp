#include "cli/signal_scope.h"

#include <csignal>

#ifdef _WIN32
#include <windows.h>
#endif

namespace pellrun::cli {

namespace {

std::atomic<int> g_signal{0};
std::atomic<int> g_stop{0};
std::atomic<bool> g_catching{false};

void Note(int signal) {
    int none = 0;
    g_signal.compare_exchange_strong(none, signal);
    g_stop.store(1);
}

#ifdef _WIN32

constexpr int kSigInt = 2;
constexpr int kSigHup = 1;

// Runs on a thread of its own. Closing the console ends the process as soon as this returns, so
// then it waits a little for the command to stop and the port to close.
BOOL WINAPI OnConsoleEvent(DWORD event) {
    if (!g_catching.load()) return FALSE;
    const bool closing =
        event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT;
    Note(closing ? kSigHup : kSigInt);
    if (closing) {
        for (int i = 0; i < 40 && g_catching.load(); ++i)
            ::Sleep(100);
    }
    return TRUE;
}

#else

constexpr int kCaught[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction g_previous[std::size(kCaught)];

void OnSignal(int signal) {
    Note(signal);
}

#endif

}  // namespace

SignalScope::SignalScope() {
    g_signal.store(0);
    g_stop.store(0);
    g_catching.store(true);
#ifdef _WIN32
    ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
#else
    struct sigaction action {};
    action.sa_handler = OnSignal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < std::size(kCaught); ++i)
        sigaction(kCaught[i], &action, &g_previous[i]);
#endif
}

SignalScope::~SignalScope() {
    g_catching.store(false);
#ifdef _WIN32
    ::SetConsoleCtrlHandler(OnConsoleEvent, FALSE);
#else
    for (std::size_t i = 0; i < std::size(kCaught); ++i)
        sigaction(kCaught[i], &g_previous[i], nullptr);
#endif
}

int SignalScope::Signal() const {
    return g_signal.load();
}

int SignalScope::ExitCode() const {
    return Signal() == 0 ? 0 : 128 + Signal();
}

const std::atomic<int>& SignalScope::StopFlag() const {
    return g_stop;
}

}  // namespace pellrun::cli
