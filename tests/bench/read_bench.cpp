// Read speed of a dump against what SPI read frames allow at the line's rate. Starts zelmo-sim as
// its own process, paced at the baud rate, reads the flash through the core's reader and prints
//   rate / ceiling, where the ceiling is (baud / 10 bytes a second) x 247 / 510: each frame of
//   255 bytes brings back 247 flash bytes in an answer of 255 bytes on a half-duplex line.
// Usage: read_bench ZELMO_SIM [KILOBYTES=64] [--baud N]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "core/download/flash_reader.h"
#include "core/download/module_reader.h"
#include "core/link/serial_port.h"
#include "tests/bench/background_sim.h"
#include "tests/support/wav_fixture.h"

int main(int argc, char** argv) {
    using namespace pellrun;
    if (argc < 2) {
        std::fprintf(stderr, "usage: read_bench ZELMO_SIM [KILOBYTES=64] [--baud N]\n");
        return 2;
    }
    const std::string sim = argv[1];
    int kilobytes = 64;
    int baud = 115200;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--baud" && i + 1 < argc)
            baud = std::atoi(argv[++i]);
        else
            kilobytes = std::atoi(argv[i]);
    }
    testing::TempFolder folder;
    const std::string link = (folder.Path() / "zelmo").string();
    const int simPid =
        testing::StartBackgroundSim(sim, link, " --pace --baud " + std::to_string(baud));
    if (simPid == 0) return 1;

    SerialPort port;
    if (!port.OpenComPort(link, baud)) return 1;
    const auto length = static_cast<std::uint32_t>(kilobytes) * 1024;
    const auto start = std::chrono::steady_clock::now();
    FlashReadResult dump;
    {
        auto exchange = port.LockExchange();
        dump = DumpFlash(port, length);
    }
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    port.CloseComPort();
    std::system(("kill " + std::to_string(simPid)).c_str());
    if (!dump.link) {
        std::printf("read failed at 0x%06X\n", dump.failedAddress);
        return 1;
    }
    const double rate = length / wall;
    const double ceiling = baud / 10.0 * kMaxReadChunk / (2.0 * (kMaxReadChunk + kReadFrameHeader));
    std::printf(
        "dump of %d KB at %d baud: %.2f s, %.0f bytes/s; read frames allow %.0f bytes/s; "
        "ratio %.3f\n",
        kilobytes, baud, wall, rate, ceiling, rate / ceiling);
    return 0;
}
