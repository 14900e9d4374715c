/*
 * Keeps one process-wide frame behind a mutex and hands out copies, so threads can set and read it
 * without sharing a reference.
 */
#include "core/config/last_config_frame.h"

#include <algorithm>
#include <mutex>

namespace pellrun {

namespace {
std::mutex g_mutex;
ConfigFrame g_frame{};
}  // namespace

ConfigFrame LastConfigFrame() {
    std::lock_guard lock(g_mutex);
    return g_frame;
}

void SetLastConfigFrame(const ConfigFrame& frame) {
    std::lock_guard lock(g_mutex);
    g_frame = frame;
}

void ClearLastConfigFrame() {
    SetLastConfigFrame(ConfigFrame{});
}

bool HoldsLastConfigFrame() {
    // The scan works on a copy, after the lock is released.
    const ConfigFrame frame = LastConfigFrame();
    return std::any_of(frame.begin(), frame.end(), [](std::uint8_t b) { return b != 0; });
}

}  // namespace pellrun
