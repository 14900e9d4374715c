// Conversion beside sox: makes MINUTES of 44.1 kHz stereo 16-bit speech-band audio with sox, then
// converts it into each output format twice, once with sox and once with our conversion, each in
// a child process of its own, and prints for both the wall time, the CPU time and the peak
// memory (the child's maximum resident set), and our wall time over sox's.
// Usage: convert_bench [MINUTES=60]
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/audio/convert.h"
#include "core/audio/recording_writer.h"
#include "core/download/recording_reader.h"
#include "tests/support/process.h"
#include "tests/support/temp_folder.h"

namespace {

using namespace pellrun;
namespace fs = std::filesystem;

constexpr const char* kSox = "/usr/bin/sox";

struct ChildRun {
    bool ok = false;
    double wallSeconds = 0;
    double cpuSeconds = 0;
    double peakMb = 0;
};

double Seconds(const timeval& time) {
    return double(time.tv_sec) + double(time.tv_usec) / 1e6;
}

// Runs `work` in a child process and measures it; the child's exit status is what `work` gives.
ChildRun InChild(const std::function<int()>& work) {
    std::fflush(nullptr);
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) _exit(work());
    ChildRun run;
    if (child < 0) return run;
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child) return run;
    run.wallSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    run.cpuSeconds = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
    run.peakMb = double(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
    return run;
}

ChildRun Sox(std::vector<std::string> args) {
    args.insert(args.begin(), {kSox, "-q"});
    return InChild([&args] {
        std::vector<char*> argv;
        for (std::string& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        execv(kSox, argv.data());
        return 127;
    });
}

ChildRun Ours(const fs::path& source, const fs::path& folder, int formatCode) {
    return InChild([&] {
        audio::ConvertOptions options;
        options.formatCode = formatCode;
        const auto results = audio::ConvertRecordings({source}, folder, options);
        if (results.at(0).outcome == audio::ConvertOutcome::Converted) return 0;
        std::fprintf(stderr, "conversion failed: %s\n", results[0].reason.c_str());
        return 1;
    });
}

// sox's options for the same output.
std::vector<std::string> SoxFormat(int formatCode) {
    const std::string rate = std::to_string(audio::SampleRateOf(formatCode));
    if (formatCode == kFormat11k4Bit) return {"-r", rate, "-c", "1", "-e", "ima-adpcm"};
    if (formatCode == kFormat11k8Bit) return {"-r", rate, "-c", "1", "-b", "8"};
    return {"-r", rate, "-c", "1", "-b", "16"};
}

void Print(const char* who, const ChildRun& run) {
    std::printf("  %-8s %7.2f s wall  %7.2f s CPU  %7.1f MB peak%s\n", who, run.wallSeconds,
                run.cpuSeconds, run.peakMb, run.ok ? "" : "  FAILED");
}

}  // namespace

int main(int argc, char** argv) {
    const int minutes = argc > 1 ? std::atoi(argv[1]) : 60;
    testing::TempFolder folder;
    const fs::path source = folder.Path() / "source.wav";
    testing::ProcessOptions soxOptions;
    soxOptions.timeLimitMs = 1800000;
    const auto made = testing::RunProcess(
        {kSox, "-q", "-n", "-r", "44100", "-c", "2", "-b", "16", source.string(), "synth",
         std::to_string(minutes * 60), "pinknoise", "sine", "300-3000", "gain", "-6"},
        soxOptions);
    if (made.exitCode != 0) {
        std::fprintf(stderr, "sox failed: %s\n", made.err.c_str());
        return 1;
    }
    std::printf("%d min of 44.1 kHz stereo 16-bit (%.0f MB)\n", minutes,
                double(fs::file_size(source)) / 1e6);
    bool allOk = true;
    for (int code : {kFormat22k16Bit, kFormat11k16Bit, kFormat11k8Bit, kFormat11k4Bit}) {
        std::vector<std::string> soxArgs = {source.string()};
        const std::vector<std::string> format = SoxFormat(code);
        soxArgs.insert(soxArgs.end(), format.begin(), format.end());
        soxArgs.push_back((folder.Path() / "sox.wav").string());
        const ChildRun sox = Sox(soxArgs);
        const ChildRun ours = Ours(source, folder.Path() / "ours", code);
        std::printf("-> %-8s  time over sox's: %.2f\n", audio::FormatName(code).c_str(),
                    ours.wallSeconds / sox.wallSeconds);
        Print("pellrun", ours);
        Print("sox", sox);
        allOk = allOk && sox.ok && ours.ok;
    }
    return allOk ? 0 : 1;
}
