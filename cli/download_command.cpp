#include <iostream>
#include <thread>

#include "cli/commands.h"
#include "cli/exit_codes.h"
#include "cli/factory_download.h"
#include "cli/paths.h"
#include "cli/signal_scope.h"
#include "cli/terminal.h"
#include "cli/terminal_front.h"
#include "cli/trace_option.h"
#include "core/download/download_engine.h"
#include "core/download/folder_listing.h"
#include "core/download/verify_mode.h"
#include "core/link/connection.h"
#include "core/link/serial_port.h"

namespace pellrun::cli {

namespace {

struct DownloadOptions {
    std::vector<std::string> ports;
    bool autoExchange = false;
    std::string folder;
    bool lowSpeed = false;
    bool noHandshake = false;
    bool play = false;
    int modules = 0;
    std::string verify = "quick";
    bool skipRefused = false;
    int waitSeconds = 0;
};

// Refusals before the first frame; a list of files that cannot be downloaded ends with the way
// past it.
int Refuse(const DownloadPreflight& preflight) {
    PrintRefusal(preflight.text, preflight.refusal == PlanRefusal::HasRefusedRows);
    return kExitRefused;
}

int RunDownload(const DownloadOptions& options) {
    std::vector<ListedFile> files = ScanFolder(PathFromUtf8(options.folder));
    const DownloadPreflight preflight = PreflightDownload(files, options.skipRefused);
    if (preflight.refusal != PlanRefusal::None) return Refuse(preflight);
    TerminalFront front(files, options.modules);
    SerialPort port;
    port.SetTrace(TraceSink());
    DownloadEngine engine(front, port);
    front.Attach(&engine);

    const SignalScope signals;
    DownloadJob job{PortPath(options.ports.front()),
                    options.lowSpeed ? kLowSpeedBaud : kFullSpeedBaud, options.noHandshake,
                    PathFromUtf8(options.folder), std::move(files)};
    job.skipRefused = options.skipRefused;
    job.verify = ParseVerifyMode(options.verify).value_or(VerifyMode::Quick);
    if (!engine.Start(job, options.play)) {
        return Refuse(PreflightDownload(job.files, job.skipRefused));
    }
    bool noModule = false;
    while (engine.WorkerExists() && signals.ExitCode() == 0 && !noModule) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        noModule =
            options.waitSeconds > 0 && front.SecondsWaitingForModule() >= options.waitSeconds;
    }
    const int interrupted = signals.ExitCode();
    if (interrupted != 0 || noModule) {
        if (interrupted != 0) std::cerr << "下载停止" << std::endl;
        engine.StopDownloadThread([] {});
    }
    front.StopPreview();
    port.CloseComPort();

    if (noModule) {
        std::cout << "no module answered within " << options.waitSeconds << " s" << std::endl;
        return kExitLinkFailed;
    }
    if (interrupted != 0) {
        if (!front.ReportedStop()) std::cout << "stopped: no module was being written" << std::endl;
        return interrupted;
    }
    return front.ExitCode();
}

}  // namespace

void AddDownloadCommand(CLI::App& app, Commands& commands) {
    auto options = std::make_shared<DownloadOptions>();
    CLI::App* command = app.add_subcommand(
        "download",
        "Write every recording of FOLDER and its file table into one module after another, "
        "reading each module back");
    command
        ->add_option("--port", options->ports,
                     "Serial port (COM3, ttyUSB0 or a path); give it once per port to load several "
                     "modules at once")
        ->required()
        ->allow_extra_args(false);
    command->add_flag("--auto", options->autoExchange,
                      "Hands-free: after each module wait until it is taken away and the next one "
                      "answers (等待更换模块, 检测到新模块)");
    command->add_flag("--low-speed", options->lowSpeed, "Open the port at 9600 instead of 115200");
    command->add_flag("--no-handshake", options->noHandshake,
                      "Do not read the module's answers (nothing is read back either)");
    command->add_flag("--play", options->play, "Play each recording while it is written");
    command
        ->add_option("--modules", options->modules,
                     "Load N modules, then finish (default: ask after each module)")
        ->check(CLI::PositiveNumber);
    command
        ->add_option("--verify", options->verify,
                     "Read each module back: quick (table, start of every sector, end of every "
                     "page and recording), full (every byte) or off")
        ->check(CLI::IsMember({"quick", "full", "off"}))
        ->capture_default_str();
    command->add_flag("--skip-refused", options->skipRefused,
                      "Leave the numbers of files that cannot be downloaded empty instead of "
                      "refusing the folder");
    command
        ->add_option("--wait", options->waitSeconds,
                     "Give up (exit 4) when no module answers within SECONDS")
        ->check(CLI::PositiveNumber);
    command->add_option("FOLDER", options->folder, "Folder of WAV recordings")
        ->required()
        ->check(ExistingFolder());
    command->footer(kExitCodesHelp);
    commands.Add(command, [options] {
        if (options->ports.size() == 1 && !options->autoExchange) return RunDownload(*options);
        FactoryDownloadOptions factory{
            options->ports,      options->folder,
            options->lowSpeed,   options->autoExchange,
            options->modules,    ParseVerifyMode(options->verify).value_or(VerifyMode::Quick),
            options->skipRefused};
        const std::string usage =
            FactoryUsageError(factory, options->noHandshake, options->play, options->waitSeconds);
        if (!usage.empty()) {
            std::cerr << "download: " << usage << std::endl;
            return kExitUsage;
        }
        return RunFactoryDownload(factory);
    });
}

}  // namespace pellrun::cli
