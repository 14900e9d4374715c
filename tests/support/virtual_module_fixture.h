// The virtual module as the end-to-end tests use it: strict, so every protocol violation shows,
// a wait for it to take in what the tool sent last, and a module full of old recordings to
// download over, with what the download left in it.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "sim/virtual_module.h"

namespace pellrun::testing {

// A started module in strict mode with the given faults and erase time, or null when it could
// not start.
inline std::unique_ptr<zelmo::VirtualModule> StartStrictModule(
    std::vector<zelmo::Fault> faults = {}, int eraseMs = 0) {
    zelmo::Options options;
    options.strict = true;
    options.faults = std::move(faults);
    options.eraseMs = eraseMs;
    auto module = std::make_unique<zelmo::VirtualModule>(options);
    if (!module->Start()) return nullptr;
    return module;
}

// What the flash of a used module holds where a download writes nothing.
inline constexpr std::uint8_t kOldFlashByte = 0x5A;

// A started strict module whose first `oldBytes` of flash hold old recordings, or null.
inline std::unique_ptr<zelmo::VirtualModule> StartUsedModule(std::vector<zelmo::Fault> faults,
                                                             int eraseMs, std::size_t oldBytes) {
    auto module = StartStrictModule(std::move(faults), eraseMs);
    if (module) module->WriteFlash(0, std::vector<std::uint8_t>(oldBytes, kOldFlashByte));
    return module;
}

// Frames the module took in (the handshake's included).
inline std::size_t FramesIn(const zelmo::VirtualModule& module) {
    const auto events = module.Events();
    return static_cast<std::size_t>(std::count_if(
        events.begin(), events.end(), [](const zelmo::Event& e) { return e.direction == "in"; }));
}

// Whether the module's flash equals `image` from sector 1 (the file table) up to `end`.
inline ::testing::AssertionResult HoldsImage(const zelmo::VirtualModule& module,
                                             const std::vector<std::uint8_t>& image,
                                             std::uint32_t end) {
    const std::vector<std::uint8_t> flash = module.Flash();
    for (std::uint32_t a = 0x1000; a < end; ++a)
        if (a >= image.size() || flash[a] != image[a])
            return ::testing::AssertionFailure()
                   << "differs at 0x" << std::hex << a << ": " << int(flash[a]) << " instead of "
                   << (a < image.size() ? int(image[a]) : -1);
    return ::testing::AssertionSuccess();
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
