/*
 * Hands serial events to one process-wide sink, stamped with the steady clock; without a sink they
 * are dropped.
 */
#include "link/serial_trace.h"

#include <atomic>
#include <thread>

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

void Pause(int ms) {
    // Traced before sleeping, so the stamp marks the pause's start.
    TraceSerial({TraceKind::Pause, {}, {}, ms, 0});
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace pellrun
