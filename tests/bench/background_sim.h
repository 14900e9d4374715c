// The virtual module started in the background for a benchmark, serving on `link`.
#pragma once

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

namespace pellrun::testing {

// Starts `sim` with `options` (each with a leading blank) and waits until its link exists. The
// module's process id, or 0 when it did not start.
inline int StartBackgroundSim(const std::string& sim, const std::string& link,
                              const std::string& options) {
    const std::string command = sim + " --link " + link + options + " >/dev/null 2>&1 & echo $!";
    FILE* started = ::popen(command.c_str(), "r");
    if (!started) return 0;
    int pid = 0;
    const bool read = std::fscanf(started, "%d", &pid) == 1;
    ::pclose(started);
    if (!read || pid <= 0) return 0;
    while (!std::filesystem::exists(link))
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return pid;
}

}  // namespace pellrun::testing
