// zelmo-sim: a virtual Zelmo module on a pseudo-terminal, until SIGINT or SIGTERM. SIGUSR1
// exchanges the module: it unplugs the one attached, and plugs in a new one the next time.
// SIGUSR2 exchanges it with no moment between the two.
#include <csignal>
#include <cstdio>
#include <string>

#include "sim/command_line.h"
#include "sim/flash_chip.h"
#include "sim/virtual_module.h"

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--help" || std::string(argv[i]) == "-h") {
            std::fputs(zelmo::kUsage, stdout);
            return 0;
        }
    }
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
    sigaddset(&stopSignals, SIGUSR1);
    sigaddset(&stopSignals, SIGUSR2);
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

    bool saved = true;
    auto saveFailed = [&](const std::string& path) {
        std::fprintf(stderr, "zelmo-sim: cannot save the flash to %s\n", path.c_str());
        saved = false;
    };
    auto saveModule = [&] {
        if (line->savePath.empty()) return;
        const std::string path = zelmo::ModuleImagePath(line->savePath, module.ModuleNumber());
        if (!module.SaveImage(path)) saveFailed(path);
    };
    int signal = 0;
    while (sigwait(&stopSignals, &signal) == 0 && (signal == SIGUSR1 || signal == SIGUSR2)) {
        if (signal == SIGUSR2) {
            // The module that left is saved from its copy while the next one is already served.
            const auto left = module.Exchange();
            if (!left || line->savePath.empty()) continue;
            const std::string path =
                zelmo::ModuleImagePath(line->savePath, module.ModuleNumber() - 1);
            if (!zelmo::SaveImageFile(path, *left)) saveFailed(path);
        } else if (module.Attached()) {
            module.Unplug();
            saveModule();  // the module leaves with what it holds
        } else {
            module.PlugIn();
        }
    }
    module.Stop();
    if (module.Attached()) saveModule();

    int status = saved ? 0 : 1;
    const auto violations = module.Violations();
    for (const auto& violation : violations)
        std::fprintf(stderr, "violation: %s\n", violation.c_str());
    if (line->options.strict && !violations.empty()) status = 3;
    return status;
}
