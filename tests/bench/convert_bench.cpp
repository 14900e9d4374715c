// Conversion speed: makes MINUTES of 44.1 kHz stereo 16-bit speech-band audio with sox, converts
// it to each output format on this one thread, and prints the CPU time and how many times faster
// than real time that is.
// Usage: convert_bench [MINUTES=10]
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>

#include "core/audio/convert.h"
#include "core/audio/recording_writer.h"
#include "core/download/recording_reader.h"
#include "tests/support/process.h"
#include "tests/support/wav_fixture.h"

namespace {

using namespace pellrun;

double CpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

}  // namespace

int main(int argc, char** argv) {
    const int minutes = argc > 1 ? std::atoi(argv[1]) : 10;
    testing::TempFolder folder;
    const auto source = folder.Path() / "source.wav";
    testing::ProcessOptions soxOptions;
    soxOptions.timeLimitMs = 600000;
    const auto made = testing::RunProcess(
        {"/usr/bin/sox", "-q", "-n", "-r", "44100", "-c", "2", "-b", "16", source.string(), "synth",
         std::to_string(minutes * 60), "pinknoise", "sine", "300-3000", "gain", "-6"},
        soxOptions);
    if (made.exitCode != 0) {
        std::fprintf(stderr, "sox failed: %s\n", made.err.c_str());
        return 1;
    }
    const double audioSeconds = minutes * 60.0;
    for (int code : {kFormat22k16Bit, kFormat11k16Bit, kFormat11k8Bit, kFormat11k4Bit}) {
        audio::ConvertOptions options;
        options.formatCode = code;
        const double start = CpuSeconds();
        const auto results = audio::ConvertRecordings({source}, folder.Path() / "out", options);
        const double cpu = CpuSeconds() - start;
        if (results.at(0).outcome != audio::ConvertOutcome::Converted) {
            std::fprintf(stderr, "conversion failed: %s\n", results[0].reason.c_str());
            return 1;
        }
        std::printf("%d min 44.1 kHz stereo -> %-8s  CPU %.2f s  %.0fx real time\n", minutes,
                    audio::FormatName(code).c_str(), cpu, audioSeconds / cpu);
    }
    return 0;
}
