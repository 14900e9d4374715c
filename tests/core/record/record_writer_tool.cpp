// A small program that writes production record rows, for the tests that need another process:
// two writers on one file, a writer killed in the middle, a writer whose disk is full or whose
// folder is read-only.
//   record_writer_tool [--fsize-limit BYTES] [--as-nobody] TARGET LOCAL COMMAND [N [THREADS]]
// COMMAND: rows (N rows done on each of THREADS threads), begin-and-die (one row begun, then
// SIGKILL), forever (rows until killed). Prints "failure: <reason>" for each reported failure.
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/record/production_record.h"

namespace {

pellrun::AttemptStart Start(int thread, int row) {
    pellrun::AttemptStart start;
    start.station = "tool";
    start.port = "port" + std::to_string(thread);
    start.folder = "/recordings";
    start.recordings = row;
    start.verifyAsked = "full";
    start.version = "test";
    return start;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    while (!args.empty() && args[0].rfind("--", 0) == 0) {
        if (args[0] == "--fsize-limit") {
            const rlimit limit{std::stoul(args[1]), std::stoul(args[1])};
            setrlimit(RLIMIT_FSIZE, &limit);
            signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails with EFBIG instead
            args.erase(args.begin(), args.begin() + 2);
        } else if (args[0] == "--as-nobody") {
            if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) return 9;
            args.erase(args.begin());
        } else {
            return 2;
        }
    }
    if (args.size() < 3) return 2;
    const int count = args.size() > 3 ? std::stoi(args[3]) : 1;
    const int threads = args.size() > 4 ? std::stoi(args[4]) : 1;

    auto opened = pellrun::ProductionRecord::Open({args[0], args[1]});
    if (!opened.record) {
        std::printf("failure: %s\n", opened.error.c_str());
        return 0;
    }
    pellrun::ProductionRecord& record = *opened.record;
    std::atomic<int> failures{0};
    record.OnSaveFailure([&](const std::string& reason) {
        failures++;
        std::printf("failure: %s\n", reason.c_str());
        std::fflush(stdout);
    });
    const std::string& command = args[2];
    if (command == "begin-and-die") {
        if (record.Begin(Start(0, 1)) > 0) kill(getpid(), SIGKILL);
        return 1;
    }
    if (command == "forever") {
        for (int row = 0;; ++row)
            record.Finish(record.Begin(Start(0, row)), {});
    }
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&, t] {
            for (int row = 0; row < count; ++row)
                record.Finish(record.Begin(Start(t, row)), {});
        });
    for (auto& worker : workers)
        worker.join();
    std::printf("written\n");
    return 0;
}
