#include <csignal>
#include <iostream>
#include <thread>

#include "cli/commands.h"
#include "cli/terminal_front.h"
#include "core/download/download_engine.h"
#include "core/download/folder_listing.h"
#include "core/link/connection.h"
#include "core/link/serial_port.h"

namespace pellrun::cli {

namespace {

volatile std::sig_atomic_t g_interrupted = 0;

void OnInterrupt(int) {
    g_interrupted = 1;
}

struct DownloadOptions {
    std::string port;
    std::string folder;
    bool lowSpeed = false;
    bool noHandshake = false;
    bool play = false;
    int modules = 0;
};

int RunDownload(const DownloadOptions& options) {
    std::vector<ListedFile> files = ScanFolder(options.folder);
    const std::string refusal = DownloadRefusal(static_cast<int>(files.size()), true);
    if (!refusal.empty()) {
        std::cerr << refusal << std::endl;
        return 1;
    }
    TerminalFront front(files, options.modules);
    SerialPort port;
    DownloadEngine engine(front, port);
    front.Attach(&engine);

    g_interrupted = 0;
    std::signal(SIGINT, OnInterrupt);
    std::signal(SIGTERM, OnInterrupt);
    DownloadJob job{PortPath(options.port), options.lowSpeed ? kLowSpeedBaud : kFullSpeedBaud,
                    options.noHandshake, options.folder, std::move(files)};
    engine.Start(job, options.play);
    while (engine.WorkerExists() && !g_interrupted)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (g_interrupted) {
        std::cerr << "下载停止" << std::endl;
        engine.StopDownloadThread([] {});
    }
    front.StopPreview();
    port.CloseComPort();
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    if (g_interrupted) return 130;
    return front.Failed() || front.PassCount() == 0 ? 1 : 0;
}

}  // namespace

void AddDownloadCommand(CLI::App& app) {
    auto options = std::make_shared<DownloadOptions>();
    CLI::App* command = app.add_subcommand(
        "download",
        "Write every recording of FOLDER and its file table into one module after another");
    command->add_option("--port", options->port, "Serial port (COM3, ttyUSB0 or a path)")
        ->required();
    command->add_flag("--low-speed", options->lowSpeed, "Open the port at 9600 instead of 115200");
    command->add_flag("--no-handshake", options->noHandshake, "Do not read the module's answers");
    command->add_flag("--play", options->play, "Play each recording while it is written");
    command
        ->add_option("--modules", options->modules,
                     "Load N modules, then finish (default: ask after each module)")
        ->check(CLI::PositiveNumber);
    command->add_option("FOLDER", options->folder, "Folder of WAV recordings")
        ->required()
        ->check(CLI::ExistingDirectory);
    command->callback([options] { SetExitCode(RunDownload(*options)); });
}

}  // namespace pellrun::cli
