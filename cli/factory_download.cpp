/*
 * Downloads one folder through several engines at once, one per port. The folder is scanned and
 * preflighted a single time, each port gets a job built from that list, and FactoryRun drives them
 * while reporting to FactoryTerminal. The calling thread just watches for the end or a signal,
 * waits for the engines, prints the summary and picks the exit code.
 */
#include "cli/factory_download.h"

#include <iostream>
#include <thread>

#include "cli/exit_codes.h"
#include "cli/factory_terminal.h"
#include "cli/paths.h"
#include "cli/signal_scope.h"
#include "cli/terminal.h"
#include "core/download/engine_port_work.h"
#include "core/download/folder_listing.h"
#include "core/link/connection.h"
#include "core/link/serial_port.h"

namespace pellrun::cli {

std::string FactoryUsageError(const FactoryDownloadOptions& options, bool noHandshake, bool play,
                              int waitSeconds) {
    if (options.ports.size() > 1 && options.modules == 0 && !options.autoExchange)
        return "several ports need --modules N (per port) or --auto";
    // Stands before the general --no-handshake refusal, so that --auto with --no-handshake gets
    // the specific reason. The checks after it refuse their option outright.
    if (options.autoExchange && noHandshake)
        return "--auto finds modules by their handshake answer: it cannot run with --no-handshake";
    if (noHandshake) return "--no-handshake needs one port";
    if (waitSeconds > 0) return "--wait needs one port and no --auto";
    if (play) return "--play needs one port and no --auto";
    return {};
}

int RunFactoryDownload(const FactoryDownloadOptions& options) {
    std::vector<ListedFile> files = ScanFolder(PathFromUtf8(options.folder));
    const DownloadPreflight preflight = PreflightDownload(files, options.skipRefused);
    if (preflight.refusal != PlanRefusal::None) {
        std::cerr << preflight.text << std::endl;
        return kExitRefused;
    }
    std::vector<std::unique_ptr<PortWork>> ports;
    for (const std::string& name : options.ports) {
        // The file list is copied for each port, so every engine owns its job and `files` stays
        // usable for the next one.
        DownloadJob job{PortPath(name), options.lowSpeed ? kLowSpeedBaud : kFullSpeedBaud, false,
                        PathFromUtf8(options.folder), files};
        job.skipRefused = options.skipRefused;
        job.verify = options.verify;
        ports.push_back(std::make_unique<EnginePortWork>(name, std::move(job)));
    }
    FactoryOptions factory;
    factory.autoExchange = options.autoExchange;
    factory.modules = options.modules;
    FactoryTerminal terminal(options.ports, StdoutIsTerminal());
    FactoryRun run(std::move(ports), factory, terminal);

    const SignalScope signals;
    run.Start();
    // Ends when the run is over or a signal is noted, whichever comes first.
    while (run.Running() && signals.ExitCode() == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const int interrupted = signals.ExitCode();
    if (interrupted != 0) {
        std::cerr << "下载停止" << std::endl;
        run.RequestStop();
    }
    // Needed on both paths: after a stop request the engines still have to wind down before their
    // statuses are read.
    run.Wait();
    terminal.PrintSummary(run.Statuses());
    // The signal's code takes precedence over whatever the modules came to.
    if (interrupted != 0) return interrupted;
    return run.WorstExitCode();
}

}  // namespace pellrun::cli
