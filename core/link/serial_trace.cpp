#include "core/link/serial_trace.h"

#include <atomic>
#include <thread>

#ifdef __linux__
#include <sys/prctl.h>
#endif

namespace pellrun {

namespace {
std::atomic<SerialTrace*> g_sink{nullptr};
}

void SetSerialTrace(SerialTrace* sink) {
    g_sink.store(sink);
}

void TraceSerial(TraceEvent event) {
    if (SerialTrace* sink = g_sink.load()) {
        event.time = std::chrono::steady_clock::now();
        sink->OnEvent(event);
    }
}

namespace {
// The module is paced by pauses of 1 to 2000 ms; the default 50 us timer slack would stretch a
// download of a thousand 1 ms pauses by several percent.
void TightenTimerSlack() {
#ifdef __linux__
    thread_local const bool tightened = ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL) == 0;
    (void)tightened;
#endif
}
}  // namespace

void Pause(int ms) {
    TraceSerial({TraceKind::Pause, {}, {}, ms, 0});
    TightenTimerSlack();
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace pellrun
