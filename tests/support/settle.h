// Waits until the virtual module has taken in everything sent to it: the tool's last frames may
// still be on their way through the pseudo-terminal when the tool itself is done.
#pragma once

#include <chrono>
#include <thread>

#include "sim/virtual_module.h"

namespace pellrun::testing {

inline void Settle(const zelmo::VirtualModule& module) {
    std::size_t seen = module.Events().size();
    for (int i = 0; i < 100; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        const std::size_t now = module.Events().size();
        if (now == seen) return;
        seen = now;
    }
}

}  // namespace pellrun::testing
