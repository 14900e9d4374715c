#include <iostream>
#include <thread>

#include "cli/commands.h"
#include "cli/paths.h"
#include "cli/terminal.h"
#include "cli/factory_download.h"
#include "cli/terminal_front.h"
#include "cli/trace_option.h"
#include "core/download/download_engine.h"
#include "core/download/folder_listing.h"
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
};

int RunDownload(const DownloadOptions& options) {
    std::vector<ListedFile> files = ScanFolder(PathFromUtf8(options.folder));
    const std::string refusal = DownloadRefusal(static_cast<int>(files.size()), true);
    if (!refusal.empty()) {
        std::cerr << refusal << std::endl;
        return 1;
    }
    TerminalFront front(files, options.modules);
    SerialPort port;
    port.SetTrace(TraceSink());
    DownloadEngine engine(front, port);
    front.Attach(&engine);

    CatchInterrupts();
    DownloadJob job{PortPath(options.ports.front()), options.lowSpeed ? kLowSpeedBaud : kFullSpeedBaud,
                    options.noHandshake, PathFromUtf8(options.folder), std::move(files)};
    engine.Start(job, options.play);
    while (engine.WorkerExists() && InterruptExitCode() == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const int interrupted = InterruptExitCode();
    if (interrupted != 0) {
        std::cerr << "下载停止" << std::endl;
        engine.StopDownloadThread([] {});
    }
    front.StopPreview();
    port.CloseComPort();
    ReleaseInterrupts();
    if (interrupted != 0) return interrupted;
    return front.Failed() || front.PassCount() == 0 ? 1 : 0;
}

}  // namespace

void AddDownloadCommand(CLI::App& app) {
    auto options = std::make_shared<DownloadOptions>();
    CLI::App* command = app.add_subcommand(
        "download",
        "Write every recording of FOLDER and its file table into one module after another");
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
    command->add_flag("--no-handshake", options->noHandshake, "Do not read the module's answers");
    command->add_flag("--play", options->play, "Play each recording while it is written");
    command
        ->add_option("--modules", options->modules,
                     "Load N modules, then finish (default: ask after each module)")
        ->check(CLI::PositiveNumber);
    command->add_option("FOLDER", options->folder, "Folder of WAV recordings")
        ->required()
        ->check(ExistingFolder());
    command->callback([options] {
        if (options->ports.size() == 1 && !options->autoExchange) {
            SetExitCode(RunDownload(*options));
            return;
        }
        FactoryDownloadOptions factory{options->ports, options->folder, options->lowSpeed,
                                       options->autoExchange, options->modules};
        const std::string usage = FactoryUsageError(factory, options->noHandshake, options->play);
        if (!usage.empty()) {
            std::cerr << "download: " << usage << std::endl;
            SetExitCode(2);
            return;
        }
        SetExitCode(RunFactoryDownload(factory));
    });
}

}  // namespace pellrun::cli
