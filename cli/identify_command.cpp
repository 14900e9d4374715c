// pellrun-cli identify: the module on a port plays a recording, so the operator hears which
// socket the port is.
#include <iostream>
#include <memory>
#include <optional>

#include "cli/commands.h"
#include "cli/exit_codes.h"
#include "cli/link_texts.h"
#include "cli/port_names.h"
#include "core/config/identify_module.h"
#include "core/link/serial_port.h"

namespace pellrun::cli {

namespace {

// These defaults stand for options the operator leaves out. CLI11 runs the Range checks on given
// values, so -1 can mean "not given" although --address accepts 0 to 255.
struct IdentifyOptions {
    std::string port;
    int recording = 1;
    int address = -1;  // -1: the module's own device ID
    bool lowSpeed = false;
};

int RunIdentify(const CliOptions& shared, const IdentifyOptions& options) {
    SerialPort port;
    port.SetTrace(shared.TraceSink());
    IdentifyRequest request{options.port, options.recording, std::nullopt, options.lowSpeed};
    if (options.address >= 0) request.address = options.address;
    const IdentifyResult result = IdentifyModule(port, request);
    for (int i = 0; i < result.handshakeRefusals; ++i)
        std::cerr << kHandshakeFailedText << "\n";
    const std::string prefix = "[" + PortShownName(shared, options.port) + "] ";
    if (!result.link) {
        std::cerr << prefix << ConnectFailureText(result.link, options.port) << "\n";
        return kExitLinkFailed;
    }
    std::cout << prefix << "播放第 " << options.recording << " 段 (地址 " << result.address
              << (result.addressFromModule ? "，读自模块" : "") << ")";
    const bool good = result.play.Succeeded();
    const std::string mark = PlayAnswerMark(result.play);
    if (!mark.empty()) std::cout << " " << mark;
    std::cout << "\n发送:" << result.play.sentText << "\n接收:" << result.play.receivedText << "\n";
    return good ? kExitOk : kExitFailed;
}

}  // namespace

void AddIdentifyCommand(CLI::App& app, Commands& commands, const CliOptions& shared) {
    auto options = std::make_shared<IdentifyOptions>();
    CLI::App* command = app.add_subcommand(
        "identify", "Make the module on a port play a recording, to hear which socket it is");
    command->add_option("--port", options->port, "Serial port (COM3, ttyUSB0, a path or a label)")
        ->required();
    command->add_option("--recording", options->recording, "The recording to play (default 1)")
        ->check(CLI::Range(kFirstSegment, kLastSegment));
    command
        ->add_option("--address", options->address,
                     "Device ID to play at (default: the one the module's settings hold)")
        ->check(CLI::Range(0, 255));
    command->add_flag("--low-speed", options->lowSpeed, "Open the port at 9600 instead of 115200");
    commands.Add(command, [options, &shared] { return RunIdentify(shared, *options); });
}

}  // namespace pellrun::cli
