// Peak memory of several stations downloading at once, as the factory runs them: STATIONS
// virtual modules (each zelmo-sim a process of its own, so their memory is not counted), one
// folder of four recordings of KILOBYTES in all, and every station writing its module and
// reading it back in full at the same time. Prints this process's peak resident set (VmHWM)
// before the stations start and once they have ended, each station's outcome, and the wall time.
// Usage: stations_bench ZELMO_SIM [KILOBYTES=2048] [STATIONS=8] [--pace]
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/download/station.h"
#include "tests/bench/background_sim.h"
#include "tests/bench/bench_recording.h"

namespace {

using namespace pellrun;

// A field of /proc/self/status in kilobytes ("VmHWM", "VmRSS"); -1 when not found.
long StatusKilobytes(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field + ":", 0) == 0) return std::atol(line.c_str() + field.size() + 1);
    return -1;
}

class Outcomes : public StationObserver {
  public:
    void ModuleEnded(int station, const ModuleEnd& end) override {
        std::printf("station %d: %s, %llu bytes, %.1f s\n", station,
                    end.outcome == ModuleOutcome::Done ? "done" : "NOT DONE",
                    static_cast<unsigned long long>(end.bytesWritten), end.seconds);
    }
    void PortFailed(int station, const LinkResult& failure) override {
        std::printf("station %d: %s\n", station, Describe(failure).c_str());
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s ZELMO_SIM [KILOBYTES] [STATIONS] [--pace]\n", argv[0]);
        return 2;
    }
    const std::string sim = argv[1];
    std::vector<int> numbers;
    bool pace = false;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--pace") == 0)
            pace = true;
        else
            numbers.push_back(std::atoi(argv[i]));
    }
    const int kilobytes = numbers.size() > 0 ? numbers[0] : 2048;
    const int stationCount = numbers.size() > 1 ? numbers[1] : 8;

    testing::TempFolder folder;
    for (int i = 0; i < 4; ++i)
        testing::WriteLongRecording(folder, "r" + std::to_string(i) + ".wav",
                                    static_cast<std::size_t>(kilobytes) * 1024 / 4);
    testing::TempFolder moduleFolder;
    std::vector<int> simPids;
    for (int i = 0; i < stationCount; ++i) {
        const std::string link = (moduleFolder.Path() / ("zelmo" + std::to_string(i))).string();
        const int pid = testing::StartBackgroundSim(sim, link, pace ? " --pace" : "");
        if (pid == 0) return 1;
        simPids.push_back(pid);
    }

    std::printf("%d stations, %d KB each%s\n", stationCount, kilobytes,
                pace ? ", paced at 115200" : "");
    std::printf("peak memory before the stations start: %ld KB\n", StatusKilobytes("VmHWM"));
    Outcomes outcomes;
    std::vector<std::unique_ptr<Station>> stations;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < stationCount; ++i) {
        stations.push_back(std::make_unique<Station>(outcomes, i));
        DownloadJob job;
        job.portPath = (moduleFolder.Path() / ("zelmo" + std::to_string(i))).string();
        job.folder = folder.Path();
        job.files = ScanFolder(folder.Path());
        job.verify = VerifyMode::Full;
        StationOptions options;
        options.modules = 1;
        if (!stations.back()->Start(job, options, false)) return 1;
    }
    for (auto& station : stations)
        station->Wait();
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("all stations ended in %.1f s\n", wall);
    std::printf("peak memory with %d stations: %ld KB (now %ld KB)\n", stationCount,
                StatusKilobytes("VmHWM"), StatusKilobytes("VmRSS"));
    for (int pid : simPids)
        ::kill(pid, SIGTERM);
    return 0;
}
