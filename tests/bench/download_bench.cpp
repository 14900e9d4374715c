// Download speed against the protocol's floor. Starts zelmo-sim as its own process (so this
// process's CPU time is the tool's alone), downloads one recording once per verification mode
// (off, quick, full), and prints for each:
//   wall / floor, where the floor is, when paced, the wire time of every byte, and every pause
//   the module needs, each beginning once the bytes before it have left the line: the mandated
//   pauses, the handshake read's time-out, each erase's answer (or its read's time-out);
//   the frames the module saw arrive while its flash was busy (from its log, --strict);
//   CPU time / wall time of the tool; and its peak memory.
// and the cost of the verification: the quick pass's wall time over the unverified pass's, and
// the full verification's read rate over what the read frames allow at the line's rate (247
// flash bytes for each 255-byte frame and its 255-byte answer, 10 bits a byte; the virtual
// module answers as soon as a frame's last byte is in), which needs --pace.
// On a busy machine run it under a real-time priority (chrt -f 5): the bench and the module use
// about 2 % of a core but wait on each other for every frame, and each wake-up that waits for a
// core adds to the wall time (nice -n -10 still gave 0.89 to 0.96 of the read floor at a load of
// 10 on 2 cores, chrt 0.99).
// Usage: download_bench ZELMO_SIM [KILOBYTES=256] [--pace] [--erase-ms N]
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "core/download/layout_plan.h"
#include "core/download/station.h"
#include "core/download/verification.h"
#include "core/link/serial_port.h"
#include "core/link/serial_trace.h"
#include "tests/bench/background_sim.h"
#include "tests/bench/bench_recording.h"
#include "tests/support/sim_log.h"

namespace {

using namespace pellrun;
using Clock = std::chrono::steady_clock;

class BenchFront : public StationObserver {
  public:
    Clock::time_point verifyStart{}, verifyEnd{};

    void PhaseChanged(int, StationPhase phase) override {
        if (phase == StationPhase::Verifying && verifyStart == Clock::time_point{})
            verifyStart = Clock::now();
    }
    void ModuleEnded(int, const ModuleEnd& end) override {
        if (verifyStart != Clock::time_point{}) verifyEnd = Clock::now();
        if (end.outcome != ModuleOutcome::Done || end.repairs > 0)
            std::printf("module: outcome %d, failure %d, repairs %d\n",
                        static_cast<int>(end.outcome), static_cast<int>(end.failure), end.repairs);
    }
    void PortFailed(int, const LinkResult& failure) override {
        std::printf("port: %s\n", Describe(failure).c_str());
    }
};

// The shortest time the download could take: a clock that runs through every pause, waits for
// every answer the tool waits for (the handshake read's time-out, each erase answer after the
// module's erase time), and, on a paced line, for the bytes ahead of a pause or an answer to
// cross the wire: the module's pauses are gaps on the line, not time the bytes may use.
class FloorClock : public SerialTrace {
  public:
    FloorClock(bool paced, int eraseMs)
        : byteMs_(paced ? 10000.0 / 115200 : 0), eraseMs_(eraseMs) {}

    void OnEvent(const TraceEvent& event) override {
        if (event.kind == TraceKind::Pause) {
            nowMs_ = LineIdleMs() + event.asked;
            pauseMs += event.asked;
        } else if (event.kind == TraceKind::Write && event.result > 0) {
            lineFreeMs_ = std::max(lineFreeMs_, nowMs_) + event.result * byteMs_;
            wireMs += event.result * byteMs_;
            answerBytes_ = 0;
        } else if (event.kind == TraceKind::Read && event.asked == 127) {
            nowMs_ = LineIdleMs() + 227;  // the module answers 4 bytes; the read runs to its end
        } else if (event.kind == TraceKind::Read && event.asked == 4) {
            // The erase answer comes after the erase; its read gives up after 104 ms.
            const double answerMs = lineFreeMs_ + eraseMs_ + 4 * byteMs_;
            nowMs_ = std::min(LineIdleMs() + 104, std::max(nowMs_, answerMs));
            if (event.result > 0) wireMs += event.result * byteMs_;
        } else if (event.kind == TraceKind::Read && event.result > 0) {
            // A read answer may come in several reads: it ends after all of its bytes. The
            // module answers as soon as the frame's last byte is in.
            answerBytes_ += event.result;
            nowMs_ = std::max(nowMs_, lineFreeMs_ + answerBytes_ * byteMs_);
            wireMs += event.result * byteMs_;
        }
    }
    // The pass ends when its last byte has left the line.
    double FloorSeconds() const { return LineIdleMs() / 1000.0; }

    double pauseMs = 0, wireMs = 0;

  private:
    double LineIdleMs() const { return std::max(nowMs_, lineFreeMs_); }

    double byteMs_, eraseMs_;
    double nowMs_ = 0, lineFreeMs_ = 0;
    int answerBytes_ = 0;
};

double CpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](timeval t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The module's log, read a line at a time from where the last reading ended, so that reading it
// adds nothing to this process's peak memory.
class ModuleLog {
  public:
    explicit ModuleLog(std::filesystem::path path) : path_(std::move(path)) {}

    // Frames the module took in while its flash was busy, among the lines written since the last
    // call. Waits first until the log has stopped growing: the module has taken in everything.
    int BusyFramesSince() {
        std::error_code error;
        for (auto size = std::filesystem::file_size(path_, error);;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            const auto now = std::filesystem::file_size(path_, error);
            if (now == size) break;
            size = now;
        }
        std::ifstream in(path_, std::ios::binary);
        in.seekg(static_cast<std::streamoff>(offset_));
        int busy = 0;
        std::string text;
        while (std::getline(in, text)) {
            offset_ += text.size() + 1;
            const auto line = testing::ParseSimLogLine(text);
            if (!line) continue;
            for (const std::string& violation : line->violations)
                if (violation.find("busy") != std::string::npos) ++busy;
        }
        return busy;
    }

  private:
    std::filesystem::path path_;
    std::size_t offset_ = 0;
};

// Other work on the machine delays the tool and the module's process alike.
void PrintLoad() {
    double load[3] = {};
    if (::getloadavg(load, 3) == 3)
        std::printf("load average %.2f %.2f %.2f on %u cores\n", load[0], load[1], load[2],
                    std::thread::hardware_concurrency());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s ZELMO_SIM [KILOBYTES] [--pace] [--erase-ms N]\n", argv[0]);
        return 2;
    }
    const std::string sim = argv[1];
    int kilobytes = 256, eraseMs = 0;
    bool pace = false;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--pace") == 0)
            pace = true;
        else if (std::strcmp(argv[i], "--erase-ms") == 0 && i + 1 < argc)
            eraseMs = std::atoi(argv[++i]);
        else
            kilobytes = std::atoi(argv[i]);
    }

    testing::TempFolder folder;
    testing::WriteLongRecording(folder, "bench.wav", static_cast<std::size_t>(kilobytes) * 1024);

    testing::TempFolder moduleFolder;  // apart from the recordings, which must be all there is
    const std::string link = (moduleFolder.Path() / "zelmo").string();
    const std::filesystem::path logPath = moduleFolder.Path() / "zelmo.jsonl";
    const int simPid = testing::StartBackgroundSim(sim, link,
                                                   std::string(pace ? " --pace" : "") +
                                                       " --erase-ms " + std::to_string(eraseMs) +
                                                       " --strict --log " + logPath.string());
    if (simPid == 0) return 1;
    ModuleLog log(logPath);

    struct Run {
        double wall = 0, floor = 0, cpu = 0, verifySeconds = 0;
    };
    auto download = [&](VerifyMode mode) {
        FloorClock floor(pace, eraseMs);
        BenchFront front;
        Station station(front);
        SerialPort& port = station.Port();
        port.SetTrace(&floor);
        DownloadJob job;
        job.portPath = link;
        job.folder = folder.Path();
        job.files = ScanFolder(folder.Path());
        job.verify = mode;
        const double cpuBefore = CpuSeconds();
        const auto start = Clock::now();
        station.Start(job, {}, false);
        station.Wait();
        Run run;
        run.wall = std::chrono::duration<double>(Clock::now() - start).count();
        run.cpu = CpuSeconds() - cpuBefore;
        port.CloseComPort();
        port.SetTrace(nullptr);
        run.floor = floor.FloorSeconds();
        if (front.verifyEnd > front.verifyStart)
            run.verifySeconds =
                std::chrono::duration<double>(front.verifyEnd - front.verifyStart).count();
        std::printf(
            "verify %-5s: wall %.3f s, floor %.3f s (pauses %.3f s, wire %.3f s), "
            "wall/floor %.4f, cpu/wall %.2f %%, frames while the flash was busy %d\n",
            VerifyModeName(mode), run.wall, run.floor, floor.pauseMs / 1000.0,
            floor.wireMs / 1000.0, run.wall / run.floor, 100.0 * run.cpu / run.wall,
            log.BusyFramesSince());
        return run;
    };
    std::printf("recording %d KB%s, erase %d ms\n", kilobytes, pace ? " paced at 115200" : "",
                eraseMs);
    PrintLoad();
    const Run off = download(VerifyMode::Off);
    const Run quick = download(VerifyMode::Quick);
    const Run full = download(VerifyMode::Full);
    std::system(("kill " + std::to_string(simPid)).c_str());

    const LayoutPlan plan = PlanLayout(ScanFolder(folder.Path()));
    std::uint32_t fullBytes = 0;
    for (const FlashRange& range : VerificationRanges(plan, VerifyMode::Full))
        fullBytes += range.length;
    std::printf("quick: wall %.4f x the unverified pass (verification %.3f s)\n",
                quick.wall / off.wall, quick.verifySeconds);
    const double allowed = 247.0 / (2 * 255 * 10.0 / 115200);  // bytes a second
    const double rate = fullBytes / full.verifySeconds;
    std::printf("full: %u bytes read in %.3f s, %.0f B/s%s\n", fullBytes, full.verifySeconds, rate,
                pace ? "" : " (unpaced: no wire time to compare with)");
    if (pace)
        std::printf("full: read rate %.4f of the %.0f B/s the frames allow\n", rate / allowed,
                    allowed);
    PrintLoad();
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    std::printf("peak memory %ld KB\n", usage.ru_maxrss);
    return 0;
}
