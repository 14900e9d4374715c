// How soon Ctrl-C ends pellrun-cli download in each of its waits: SIGINT is sent at several
// moments of a wait (a delay after the virtual module's log shows where the download is), and the
// time from the signal to the program's end is printed for each, with the largest.
//   handshake:        after the module heard the handshake query (the 500 ms answer wait and
//                     the read that follows)
//   awaiting module:  a module that never answers (handshakes 2 s apart)
//   after last write: a paced line, after the last audio chunk reached the module (the line's
//                     drain and the read-back)
// Usage: stop_bench ZELMO_SIM PELLRUN_CLI
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/bench/background_sim.h"
#include "tests/bench/bench_recording.h"
#include "tests/support/process.h"
#include "tests/support/sim_log.h"

namespace {

using namespace pellrun;
using Clock = std::chrono::steady_clock;

struct Wait {
    const char* name;
    std::string simOptions;
    std::function<bool(const testing::SimLogLine&)> reached;  // the log line that starts it
    std::vector<int> delaysMs;                                // after that line
};

// The milliseconds from SIGINT to the end of one download, the signal sent `delayMs` after the
// module's log showed `wait.reached`; -1 when the signal was never sent.
double StopOnce(const std::string& sim, const std::string& cli, const testing::TempFolder& folder,
                const Wait& wait, int delayMs) {
    testing::TempFolder moduleFolder;
    const std::string link = (moduleFolder.Path() / "zelmo").string();
    const auto log = moduleFolder.Path() / "zelmo.jsonl";
    const int pid =
        testing::StartBackgroundSim(sim, link, wait.simOptions + " --log " + log.string());
    if (pid == 0) return -1;
    testing::SimLogFollower follower(log);
    std::optional<Clock::time_point> reachedAt;
    testing::ProcessOptions options;
    options.timeLimitMs = 120000;
    options.signalWhen = [&] {
        if (!reachedAt && follower.WaitFor(wait.reached, std::chrono::milliseconds(0)))
            reachedAt = Clock::now();
        return reachedAt && Clock::now() >= *reachedAt + std::chrono::milliseconds(delayMs);
    };
    const auto result = testing::RunProcess(
        {cli, "download", "--port", link, "--modules", "1", folder.Path().string()}, options);
    ::kill(pid, SIGTERM);
    if (result.exitCode != 130)
        std::printf("  (exit code %d: %s)\n", result.exitCode, result.out.c_str());
    return result.exitMsAfterSignal;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s ZELMO_SIM PELLRUN_CLI\n", argv[0]);
        return 2;
    }
    const std::string sim = argv[1], cli = argv[2];
    testing::TempFolder folder;
    testing::WriteLongRecording(folder, "a.wav", 3000);
    testing::WriteLongRecording(folder, "b.wav", 6000);

    const auto isHandshake = [](const testing::SimLogLine& line) {
        return line.kind == "handshake";
    };
    // The last chunk of b.wav: 6000 bytes from 0x1D00 end at 0x3470, its last chunk at 0x3400.
    const auto isLastChunk = [](const testing::SimLogLine& line) {
        return line.meaning.find("stream write") == 0 &&
               line.meaning.find("0x003400") != std::string::npos;
    };
    const Wait waits[] = {
        {"handshake", " --pace", isHandshake, {0, 100, 250, 400, 550, 650}},
        {"awaiting module", " --pace --fault silent", isHandshake, {0, 300, 800, 1300, 1800, 2300}},
        {"after last write", " --pace --erase-ms 40", isLastChunk, {0, 10, 20, 40, 80, 400}},
    };
    double load[3] = {};
    if (::getloadavg(load, 3) == 3)
        std::printf("load average %.2f %.2f %.2f on %u cores\n", load[0], load[1], load[2],
                    std::thread::hardware_concurrency());
    for (const Wait& wait : waits) {
        std::printf("%s:", wait.name);
        double worst = 0;
        for (const int delay : wait.delaysMs) {
            const double ms = StopOnce(sim, cli, folder, wait, delay);
            std::printf(" %.0f", ms);
            worst = ms < 0 ? 1e9 : std::max(worst, ms);
        }
        std::printf(" ms (largest %.0f ms)\n", worst);
    }
    return 0;
}
