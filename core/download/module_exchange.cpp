/*
 * Polls a port through a caller-supplied probe until a module answers or goes silent, sleeping
 * between probes in steps of at most 20 ms so that a stop flag of 1 soon ends either wait with
 * false.
 */
#include "core/download/module_exchange.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace pellrun {

bool PauseUnlessStopped(int ms, const std::atomic<int>& stop) {
    constexpr int kStep = 20;
    for (int waited = 0; waited < ms; waited += kStep) {
        if (stop.load() == 1) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(kStep, ms - waited)));
    }
    return stop.load() != 1;
}

bool ModuleExchange::WaitForModule() {
    while (!Stopped()) {
        if (probe_() == ProbeResult::Answered) return !Stopped();
        if (!PauseUnlessStopped(timing_.pauseMs, stop_)) return false;
    }
    return false;
}

bool ModuleExchange::WaitForRemoval() {
    int silentInARow = 0;
    while (!Stopped()) {
        // An Answered or Failed probe resets the count: with a threshold of 2, Silent, Failed,
        // Silent, Silent ends only at the fourth probe.
        silentInARow = probe_() == ProbeResult::Silent ? silentInARow + 1 : 0;
        if (silentInARow >= timing_.silentProbesForRemoval) return !Stopped();
        if (!PauseUnlessStopped(timing_.pauseMs, stop_)) return false;
    }
    return false;
}

}  // namespace pellrun
