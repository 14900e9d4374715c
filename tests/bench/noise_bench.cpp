// Downloads on a noisy line. For each bit-flip rate, starts a fresh virtual module with
// --fault noise=RATE:SEED (each programmed byte and each byte of a read answer has one bit
// flipped at RATE), downloads FOLDER into it with the default verification, saves its flash and
// compares it byte for byte with the image the download means to leave. Prints per rate:
//   exact: the module holds the image; failed: the download said it failed; done-but-different:
//   the download said done and the module differs (never acceptable);
//   the mean time per module, the time spent writing, reading back and repairing, the read-back
//   over the writing, and how many modules needed 0, 1, 2 or 3 repair rounds.
// With --pace the line runs at 115200 and the first full read-back's rate is printed over what
// the read frames allow (247 flash bytes for each 255-byte frame and its 255-byte answer).
// Usage: noise_bench ZELMO_SIM FOLDER [--runs N=20] [--first-seed S=1] [--rates R1,R2=1e-5,1e-4]
//                   [--pace]   (run N uses noise seed S + N)
#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "core/download/flash_image.h"
#include "core/download/folder_listing.h"
#include "core/download/layout_plan.h"
#include "core/download/module_pass.h"
#include "core/download/station.h"
#include "core/download/verification.h"
#include "tests/bench/background_sim.h"
#include "tests/support/temp_folder.h"

namespace {

using namespace pellrun;
using Clock = std::chrono::steady_clock;

// Time spent in each phase of one module, from its start to its end.
class PhaseClock : public StationObserver {
  public:
    std::map<StationPhase, double> seconds;
    double firstReadSeconds = 0;  // the first read-back, before any repair
    ModuleEnd end;
    bool ended = false;

    void ModuleStarted(int, int) override { Enter(StationPhase::Writing); }
    void PhaseChanged(int, StationPhase phase) override { Enter(phase); }
    void ModuleEnded(int, const ModuleEnd& moduleEnd) override {
        Enter(StationPhase::AwaitingNextModule);
        end = moduleEnd;
        ended = true;
    }
    void PortFailed(int, const LinkResult& failure) override {
        std::printf("port: %s\n", Describe(failure).c_str());
    }

  private:
    void Enter(StationPhase phase) {
        const auto now = Clock::now();
        if (inPhase_) {
            const double spent = std::chrono::duration<double>(now - since_).count();
            seconds[phase_] += spent;
            if (phase_ == StationPhase::Verifying && !readOnce_) {
                firstReadSeconds = spent;
                readOnce_ = true;
            }
        }
        phase_ = phase;
        since_ = now;
        inPhase_ = true;
    }

    StationPhase phase_ = StationPhase::Connecting;
    Clock::time_point since_{};
    bool inPhase_ = false;
    bool readOnce_ = false;
};

struct Tally {
    int exact = 0, failed = 0, doneButDifferent = 0, other = 0;
    int repairRounds[kMaxRepairRounds + 1] = {};
    double seconds = 0, writing = 0, reading = 0, repairing = 0, firstRead = 0;
    int runs = 0;
};

std::vector<std::uint8_t> ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Stops the module (it saves its flash as it ends) and waits until it has gone.
void StopSim(int pid) {
    ::kill(pid, SIGTERM);
    while (::kill(pid, 0) == 0 || errno != ESRCH)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

std::vector<double> ParseRates(const std::string& text) {
    std::vector<double> rates;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t comma = std::min(text.find(',', at), text.size());
        rates.push_back(std::atof(text.substr(at, comma - at).c_str()));
        at = comma + 1;
    }
    return rates;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(
            stderr,
            "usage: %s ZELMO_SIM FOLDER [--runs N] [--first-seed S] [--rates R1,R2,...] [--pace]\n",
            argv[0]);
        return 2;
    }
    const std::string sim = argv[1];
    const std::filesystem::path folder = argv[2];
    int runs = 20, firstSeed = 1;
    bool pace = false;
    std::vector<double> rates = {1e-5, 1e-4};
    for (int i = 3; i < argc; ++i) {
        if (std::strcmp(argv[i], "--pace") == 0)
            pace = true;
        else if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc)
            runs = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--first-seed") == 0 && i + 1 < argc)
            firstSeed = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--rates") == 0 && i + 1 < argc)
            rates = ParseRates(argv[++i]);
    }

    const std::vector<ListedFile> files = ScanFolder(folder);
    const LayoutPlan plan = PlanLayout(files);
    const FlashImage image = BuildFlashImage(plan);
    if (!image.ok()) {
        std::fprintf(stderr, "cannot build the image: %s\n", image.error.c_str());
        return 1;
    }
    std::uint32_t fullBytes = 0;
    for (const FlashRange& range : VerificationRanges(plan, VerifyMode::Full))
        fullBytes += range.length;
    std::printf("%s: %d recordings, %u bytes read back in full%s\n", folder.string().c_str(),
                plan.acceptedCount(), fullBytes, pace ? ", paced at 115200" : ", unpaced");

    testing::TempFolder work;
    const std::string link = (work.Path() / "zelmo").string();
    const std::filesystem::path saved = work.Path() / "flash.bin";
    std::printf("%-8s %5s %5s %6s %9s %8s %8s %8s %8s %7s  repairs 0/1/2/3\n", "rate", "runs",
                "exact", "failed", "done-diff", "s/module", "writing", "reading", "repair",
                "read/wr");
    for (const double rate : rates) {
        Tally tally;
        for (int run = 0; run < runs; ++run) {
            std::filesystem::remove(saved);
            char noise[64] = "";
            if (rate > 0)
                std::snprintf(noise, sizeof noise, " --fault noise=%g:%d", rate, firstSeed + run);
            const int pid = testing::StartBackgroundSim(
                sim, link,
                std::string(pace ? " --pace" : "") + noise + " --save " + saved.string());
            if (pid == 0) return 1;

            PhaseClock clock;
            Station station(clock);
            DownloadJob job;
            job.portPath = link;
            job.folder = folder;
            job.files = files;
            StationOptions options;
            options.modules = 1;
            station.Start(job, options, false);
            station.Wait();
            station.Port().CloseComPort();
            StopSim(pid);

            const bool same = ReadFile(saved) == image.bytes;
            const ModuleOutcome outcome = clock.ended ? clock.end.outcome : ModuleOutcome::Stopped;
            if (outcome == ModuleOutcome::Done && same)
                ++tally.exact;
            else if (outcome == ModuleOutcome::Done)
                ++tally.doneButDifferent;
            else if (outcome == ModuleOutcome::Failed)
                ++tally.failed;
            else
                ++tally.other;
            ++tally.repairRounds[std::clamp(clock.end.repairs, 0, kMaxRepairRounds)];
            ++tally.runs;
            tally.seconds += clock.end.seconds;
            tally.writing += clock.seconds[StationPhase::Writing];
            tally.reading +=
                clock.seconds[StationPhase::Verifying] + clock.seconds[StationPhase::Rechecking];
            tally.repairing += clock.seconds[StationPhase::Repairing];
            tally.firstRead += clock.firstReadSeconds;
        }
        const double n = std::max(1, tally.runs);
        std::printf("%-8g %5d %5d %6d %9d %8.2f %8.2f %8.2f %8.2f %7.2f  %d/%d/%d/%d%s\n", rate,
                    tally.runs, tally.exact, tally.failed, tally.doneButDifferent,
                    tally.seconds / n, tally.writing / n, tally.reading / n, tally.repairing / n,
                    tally.reading / std::max(1e-9, tally.writing), tally.repairRounds[0],
                    tally.repairRounds[1], tally.repairRounds[2], tally.repairRounds[3],
                    tally.other ? " (some stopped or unverified)" : "");
        if (pace) {
            const double allowed = 247.0 / (2 * 255 * 10.0 / 115200);  // bytes a second
            const double rateRead = fullBytes / (tally.firstRead / n);
            std::printf("         first full read-back: %.0f B/s, %.4f of the %.0f B/s allowed\n",
                        rateRead, rateRead / allowed, allowed);
        }
        std::fflush(stdout);
    }
    return 0;
}
