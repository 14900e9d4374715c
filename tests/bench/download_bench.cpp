// Download speed against the protocol's floor. Starts zelmo-sim as its own process (so this
// process's CPU time is the tool's alone), downloads one recording, and prints:
//   wall / floor, where the floor is every mandated pause, the handshake read's time-out, the
//   module's erase answers and, when paced, the wire time of every byte at the baud rate;
//   CPU time / wall time of the tool; and its peak memory.
// Usage: download_bench ZELMO_SIM [KILOBYTES=256] [--pace] [--erase-ms N]
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "download/download_engine.h"
#include "link/serial_port.h"
#include "link/serial_trace.h"
#include "tests/support/wav_fixture.h"

namespace {

using namespace pellrun;
using Clock = std::chrono::steady_clock;

class BenchFront : public DownloadFront {
  public:
    int RowCount() override { return 1; }
    std::string RowFileName(int) override { return "bench.wav"; }
    void SetRowProgress(int, const std::string&) override {}
    void SelectRow(int) override {}
    void DeselectRow(int) override {}
    void ShowHandshakeText(const std::string&) override {}
    void ShowMessage(const std::string& text) override {
        std::printf("message: %s\n", text.c_str());
    }
    void ConnectionLost() override {}
    void CountPassCompleted() override {}
    int RunCompletionPrompt() override { return 0; }
    bool PlayPreview(const std::string&) override { return false; }
    void ClosePreview() override {}
};

// Adds up the pauses and the bytes that crossed the line.
class FloorCounter : public SerialTrace {
  public:
    void OnEvent(const TraceEvent& event) override {
        if (event.kind == TraceKind::Pause)
            pauseMs += event.asked;
        if (event.kind == TraceKind::Write && event.result > 0)
            bytes += event.result;
        if (event.kind == TraceKind::Read && event.result > 0)
            bytes += event.result;
        if (event.kind == TraceKind::Read && event.asked == 4)
            ++erases;
        if (event.kind == TraceKind::Read && event.asked == 127)
            handshakeReadMs += 227;
    }
    double pauseMs = 0, bytes = 0, erases = 0, handshakeReadMs = 0;
};

double CpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](timeval t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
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
    testing::WavSpec spec;
    spec.audio = testing::PatternAudio(static_cast<std::size_t>(kilobytes) * 1024);
    folder.Write("bench.wav", testing::WavBytes(spec));
    spec.audio.clear();
    spec.audio.shrink_to_fit();

    const std::string link = (folder.Path() / "zelmo").string();
    const std::string command = sim + " --link " + link + (pace ? " --pace" : "") + " --erase-ms " +
                                std::to_string(eraseMs) + " >/dev/null 2>&1 & echo $!";
    FILE* started = ::popen(command.c_str(), "r");
    int simPid = 0;
    if (!started || std::fscanf(started, "%d", &simPid) != 1)
        return 1;
    ::pclose(started);
    while (!std::filesystem::exists(link))
        std::this_thread::sleep_for(std::chrono::milliseconds(10));

    FloorCounter floor;
    SetSerialTrace(&floor);
    BenchFront front;
    DownloadEngine engine(front);
    const double cpuBefore = CpuSeconds();
    const auto start = Clock::now();
    engine.Start({link, 115200, folder.Path().string(), false}, false);
    while (engine.WorkerExists())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    const double cpu = CpuSeconds() - cpuBefore;
    SetSerialTrace(nullptr);
    CloseComPort();
    std::system(("kill " + std::to_string(simPid)).c_str());

    const double wireSeconds = pace ? floor.bytes * 10.0 / 115200 : 0.0;
    const double floorSeconds =
        (floor.pauseMs + floor.handshakeReadMs + floor.erases * eraseMs) / 1000.0 + wireSeconds;
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    std::printf(
        "recording %d KB%s, erase %d ms: wall %.3f s, floor %.3f s (pauses %.3f s, wire %.3f s)\n",
        kilobytes, pace ? " paced at 115200" : "", eraseMs, wall, floorSeconds,
        floor.pauseMs / 1000.0, wireSeconds);
    std::printf("wall/floor %.4f   cpu/wall %.2f %%   peak memory %ld KB\n", wall / floorSeconds,
                100.0 * cpu / wall, usage.ru_maxrss);
    return 0;
}
