/*
 * Keeps interrupts, and on POSIX also termination and hang-up, from ending the process while a
 * DeferredSignals object lives. The handlers only note the signal, and Noted reports it. The note
 * and the saved handlers are process-wide, so objects must not overlap.
 */
#include "cli/deferred_signals.h"

#include <atomic>
#include <csignal>

#ifdef _WIN32
#include <windows.h>
#endif

namespace pellrun::cli {

namespace {

std::atomic<int> g_noted{0};

void Note(int signal) {
    int none = 0;
    // Succeeds only while the note is 0, so the first signal is kept and later ones are dropped.
    g_noted.compare_exchange_strong(none, signal);
}

#ifdef _WIN32

BOOL WINAPI OnConsoleEvent(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
    Note(SIGINT);
    return TRUE;
}

#else

constexpr int kDeferred[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction g_previous[3];

void OnSignal(int signal) {
    Note(signal);
}

#endif

}  // namespace

DeferredSignals::DeferredSignals() {
    // Cleared before the handlers go in; clearing afterwards could erase a signal that had just
    // arrived.
    g_noted.store(0);
#ifdef _WIN32
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
#else
    struct sigaction action {};
    action.sa_handler = OnSignal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (int i = 0; i < 3; ++i)
        sigaction(kDeferred[i], &action, &g_previous[i]);
#endif
}

DeferredSignals::~DeferredSignals() {
#ifdef _WIN32
    SetConsoleCtrlHandler(OnConsoleEvent, FALSE);
#else
    for (int i = 0; i < 3; ++i)
        sigaction(kDeferred[i], &g_previous[i], nullptr);
#endif
}

int DeferredSignals::Noted() const {
    return g_noted.load();
}

}  // namespace pellrun::cli
