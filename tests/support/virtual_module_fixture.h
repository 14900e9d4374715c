// The virtual module as the end-to-end tests use it: strict, so every protocol violation shows,
// and a wait for it to take in what the tool sent last.
#pragma once

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "sim/virtual_module.h"

namespace pellrun::testing {

// A started module in strict mode with the given faults, or null when it could not start.
inline std::unique_ptr<zelmo::VirtualModule> StartStrictModule(
    std::vector<zelmo::Fault> faults = {}) {
    zelmo::Options options;
    options.strict = true;
    options.faults = std::move(faults);
    auto module = std::make_unique<zelmo::VirtualModule>(options);
    if (!module->Start()) return nullptr;
    return module;
}

// Waits until the module has taken in everything sent to it: the tool's last frames may still
// be on their way through the pseudo-terminal when the tool itself is done.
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
