// zelmo-sim: a virtual Zelmo module on a pseudo-terminal, until SIGINT or SIGTERM.
#include <csignal>
#include <cstdio>

#include "sim/command_line.h"
#include "sim/virtual_module.h"

int main(int argc, char** argv) {
    std::string error;
    auto line = zelmo::ParseCommandLine({argv + 1, argv + argc}, error);
    if (!line) {
        std::fprintf(stderr, "zelmo-sim: %s\n%s", error.c_str(), zelmo::kUsage);
        return 2;
    }
    // Blocked before the serving thread starts, so only sigwait below sees them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    zelmo::VirtualModule module(line->options);
    if (!module.Start()) {
        std::fprintf(stderr, "zelmo-sim: cannot start (link %s, image %s, log %s)\n",
                     line->options.linkPath.c_str(), line->options.imagePath.c_str(),
                     line->options.logPath.c_str());
        return 1;
    }
    std::printf("%s\n", module.SlavePath().c_str());
    std::fflush(stdout);

    int signal = 0;
    sigwait(&stopSignals, &signal);
    module.Stop();

    int status = 0;
    if (!line->savePath.empty() && !module.SaveImage(line->savePath)) {
        std::fprintf(stderr, "zelmo-sim: cannot save the flash to %s\n", line->savePath.c_str());
        status = 1;
    }
    const auto violations = module.Violations();
    for (const auto& violation : violations)
        std::fprintf(stderr, "violation: %s\n", violation.c_str());
    if (line->options.strict && !violations.empty()) status = 3;
    return status;
}
