// Download speed against the protocol's floor. Starts zelmo-sim as its own process (so this
// process's CPU time is the tool's alone), downloads one recording, and prints:
//   wall / floor, where the floor is every mandated pause, the handshake read's time-out, the
//   module's erase answers and, when paced, the wire time of the bytes ahead of each answer;
//   CPU time / wall time of the tool; and its peak memory.
// Usage: download_bench ZELMO_SIM [KILOBYTES=256] [--pace] [--erase-ms N]
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "core/download/download_engine.h"
#include "core/link/serial_port.h"
#include "core/link/serial_trace.h"
#include "tests/bench/background_sim.h"
#include "tests/support/wav_fixture.h"

namespace {

using namespace pellrun;
using Clock = std::chrono::steady_clock;

class BenchFront : public DownloadFront {
  public:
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
    bool PlayPreview(const std::filesystem::path&) override { return false; }
    void ClosePreview() override {}
};

// The shortest time the download could take: a clock that runs through every pause, waits for
// every answer the tool waits for (the handshake read's time-out, each erase answer after the
// module's erase time), and, on a paced line, for the bytes ahead of an answer to cross the wire.
class FloorClock : public SerialTrace {
  public:
    FloorClock(bool paced, int eraseMs)
        : byteMs_(paced ? 10000.0 / 115200 : 0), eraseMs_(eraseMs) {}

    void OnEvent(const TraceEvent& event) override {
        if (event.kind == TraceKind::Pause) {
            nowMs_ += event.asked;
            pauseMs += event.asked;
        } else if (event.kind == TraceKind::Write && event.result > 0) {
            lineFreeMs_ = std::max(lineFreeMs_, nowMs_) + event.result * byteMs_;
            wireMs += event.result * byteMs_;
        } else if (event.kind == TraceKind::Read && event.asked == 127) {
            nowMs_ += 227;  // the module answers 4 bytes; the read runs to its time-out
        } else if (event.kind == TraceKind::Read && event.result > 0) {
            const double busyMs = event.asked == 4 ? eraseMs_ : 0;
            nowMs_ = std::max(nowMs_, lineFreeMs_ + busyMs + event.result * byteMs_);
            wireMs += event.result * byteMs_;
        }
    }
    double FloorSeconds() const { return nowMs_ / 1000.0; }

    double pauseMs = 0, wireMs = 0;

  private:
    double byteMs_, eraseMs_;
    double nowMs_ = 0, lineFreeMs_ = 0;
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

    // The recording is written in pieces, so the peak memory below is the download's own.
    testing::TempFolder folder;
    testing::WavLayout wav;
    const std::size_t size = static_cast<std::size_t>(kilobytes) * 1024;
    wav.claimedDataLength = static_cast<std::int64_t>(size);
    const std::string path = folder.Write("bench.wav", testing::WavBytes(wav));
    {
        std::ofstream out(path, std::ios::binary | std::ios::app);
        const auto piece = testing::PatternAudio(64 * 1024);
        for (std::size_t done = 0; done < size; done += piece.size())
            out.write(reinterpret_cast<const char*>(piece.data()),
                      static_cast<std::streamsize>(std::min(piece.size(), size - done)));
    }

    const std::string link = (folder.Path() / "zelmo").string();
    const int simPid = testing::StartBackgroundSim(
        sim, link, std::string(pace ? " --pace" : "") + " --erase-ms " + std::to_string(eraseMs));
    if (simPid == 0) return 1;

    FloorClock floor(pace, eraseMs);
    SerialPort port;
    port.SetTrace(&floor);
    BenchFront front;
    DownloadEngine engine(front, port);
    const double cpuBefore = CpuSeconds();
    const auto start = Clock::now();
    engine.Start({link, 115200, false, folder.Path(), ScanFolder(folder.Path())}, false);
    while (engine.WorkerExists())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    const double cpu = CpuSeconds() - cpuBefore;
    port.CloseComPort();
    port.SetTrace(nullptr);
    std::system(("kill " + std::to_string(simPid)).c_str());

    const double floorSeconds = floor.FloorSeconds();
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    std::printf(
        "recording %d KB%s, erase %d ms: wall %.3f s, floor %.3f s (pauses %.3f s, wire %.3f s)\n",
        kilobytes, pace ? " paced at 115200" : "", eraseMs, wall, floorSeconds,
        floor.pauseMs / 1000.0, floor.wireMs / 1000.0);
    std::printf("wall/floor %.4f   cpu/wall %.2f %%   peak memory %ld KB\n", wall / floorSeconds,
                100.0 * cpu / wall, usage.ru_maxrss);
    return 0;
}
