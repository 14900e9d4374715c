// config write/read, channels write/read and play: the configuration dialogs' jobs from a terminal.
#include <algorithm>
#include <charconv>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>

#include "cli/commands.h"
#include "cli/deferred_signals.h"
#include "cli/link_texts.h"
#include "cli/trace_option.h"
#include "core/config/config_block.h"
#include "core/config/dialog_mapping.h"
#include "core/config/play_test.h"
#include "core/link/connection.h"
#include "core/link/serial_port.h"

namespace pellrun::cli {

namespace {

struct LinkOptions {
    std::string port;
    bool lowSpeed = false;
    bool noHandshake = false;
};

void AddLinkOptions(CLI::App* command, LinkOptions& link) {
    command->add_option("--port", link.port, "Serial port (COM3, ttyUSB0 or a path)")->required();
    command->add_flag("--low-speed", link.lowSpeed, "Open the port at 9600 instead of 115200");
    command->add_flag("--no-handshake", link.noHandshake,
                      "Do not read the module's answers (nor the configuration read's)");
}

void ShowError(const std::string& text) {
    std::cerr << text << "\n";
}

void Fail(const std::string& text, int exitCode = 1) {
    ShowError(text);
    SetExitCode(exitCode);
}

constexpr int kExitUsage = 2;
constexpr int kExitLinkFailed = 4;
constexpr int kExitDifference = 5;

// Opens the port and finds the module as the connect command does.
bool Connect(SerialPort& port, const LinkOptions& link) {
    const Connection connection =
        ConnectModule(port, link.port, link.lowSpeed, link.noHandshake, ShowError);
    if (connection.result != 1) Fail(ConnectFailureText(connection.link, link.port));
    return connection.result == 1;
}

// Runs `job` as one exchange on a connected module and closes the port afterwards (the close
// lets what was written leave the line first).
template <typename Job>
void WithModule(const LinkOptions& link, Job job) {
    SerialPort port;
    port.SetTrace(TraceSink());
    if (!Connect(port, link)) return;
    const auto exchange = port.LockExchange();
    job(port);
    port.CloseComPort();
}

const std::map<std::string, int> kYesNoPositions = {{"yes", 0}, {"no", 1}};

CLI::Validator RateValidator() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            for (int rate : kRates) {
                if (text == std::to_string(rate)) return {};
            }
            return "rate must be one of 4800, 9600, 14400, 19200, 38400, 57600, 115200";
        },
        "RATE");
}

int RatePosition(int rate) {
    const auto found = std::find(kRates.begin(), kRates.end(), rate);
    return static_cast<int>(found - kRates.begin());
}

// The device-ID rule; a refusal is reported and nothing must be sent.
std::optional<Byte> AcceptedId(const std::string& text) {
    const DeviceIdRuling ruling = ApplyDeviceIdRule(text);
    if (!ruling.accepted) {
        Fail(ruling.refusalText, kExitUsage);
        return std::nullopt;
    }
    return ruling.idByte;
}

// Runs a configuration write that Ctrl-C, SIGTERM and SIGHUP cannot cut between its erase and
// its last copy, and reports it. A signal noted meanwhile ends the command afterwards as 128 +
// the signal.
template <typename Write>
void RunWrite(const LinkOptions& link, Write write) {
    WithModule(link, [&](SerialPort& port) {
        const DeferredSignals deferred;
        const ConfigWriteResult result = write(port);
        if (result == ConfigWriteResult::Done) {
            std::cout << kWriteDoneText << "\n";
        } else {
            Fail(ConfigWriteText(result),
                 result == ConfigWriteResult::Differs ? kExitDifference : kExitLinkFailed);
        }
        if (deferred.Noted() != 0) SetExitCode(128 + deferred.Noted());
    });
}

// The read's block, or nothing after reporting why.
std::optional<ConfigBlock> ReadBlock(SerialPort& port, bool noHandshake) {
    const ConfigReadResult result = ReadConfigBlock(port, noHandshake);
    switch (result.status) {
        case ConfigReadStatus::Read:
            return result.block;
        case ConfigReadStatus::Skipped:
            Fail("not read: with --no-handshake no answer is read");
            return std::nullopt;
        case ConfigReadStatus::Failed:
            Fail(kReadFailedText);
            return std::nullopt;
        case ConfigReadStatus::NotAnAnswer:
            Fail(std::string(kReadFailedText) + ": the answer does not echo the read frame",
                 kExitDifference);
            return std::nullopt;
        case ConfigReadStatus::Erased:
            Fail(kNoSettingsText, kExitDifference);
            return std::nullopt;
    }
    return std::nullopt;
}

const char* Bool(bool value) {
    return value ? "true" : "false";
}

// "read" under `parent`: reads the configuration block and prints it with `print`.
void AddReadCommand(CLI::App* parent, const std::string& description,
                    void (*print)(const ConfigBlock& block, bool json)) {
    struct ReadOptions {
        LinkOptions link;
        bool json = false;
    };
    auto options = std::make_shared<ReadOptions>();
    CLI::App* read = parent->add_subcommand("read", description);
    AddLinkOptions(read, options->link);
    read->add_flag("--json", options->json, "Print JSON");
    read->callback([options, print] {
        WithModule(options->link, [&](SerialPort& port) {
            if (const auto block = ReadBlock(port, options->link.noHandshake)) {
                print(*block, options->json);
            }
        });
    });
}

// An option byte as JSON: true for 1, false for 0, null for any other value.
const char* OptionJson(Byte value) {
    return value == 1 ? "true" : value == 0 ? "false" : "null";
}

// The rate of a baud code as JSON: its number, or null for a code outside the table.
std::string RateJson(Byte code) {
    const int index = RateIndexOfBaudCode(code);
    return index < 0 ? "null" : std::to_string(kRates[static_cast<std::size_t>(index)]);
}

// --- config write / read ---

struct ConfigWriteOptions {
    LinkOptions link;
    int rate = 9600;
    std::string id = "1";
    std::string playDoneReply = "no";
    std::string rs485Preempt = "yes";
    std::string rs485Reply = "yes";
    std::string relay = "auto";
};

void RunConfigWrite(const ConfigWriteOptions& options) {
    const auto id = AcceptedId(options.id);
    if (!id) return;
    DeviceSettingsPositions positions;
    positions.rate = RatePosition(options.rate);
    positions.playDoneReply = kYesNoPositions.at(options.playDoneReply);
    positions.rs485Preempt = kYesNoPositions.at(options.rs485Preempt);
    positions.rs485Reply = kYesNoPositions.at(options.rs485Reply);
    positions.relayMode = options.relay == "controlled" ? 1 : 0;
    const ConfigBlock block = DeviceSettingsBlock(positions, *id);
    RunWrite(options.link, [&](SerialPort& port) {
        return SetDeviceSettings(port, block, options.link.noHandshake);
    });
}

void PrintDeviceSettings(const ConfigBlock& block, bool json) {
    const DeviceSettingsPositions p = DeviceSettingsPositionsOf(block);
    if (json) {
        const char* relay = block[6] == 1 ? "\"controlled\"" : block[6] == 0 ? "\"auto\"" : "null";
        std::cout << "{\"baud\": " << RateJson(block[1]) << ", \"id\": " << int{block[2]}
                  << ", \"play_done_reply\": " << OptionJson(block[3])
                  << ", \"rs485_preempt\": " << OptionJson(block[4])
                  << ", \"rs485_reply\": " << OptionJson(block[5]) << ", \"relay\": " << relay
                  << "}\n";
        return;
    }
    auto yesNo = [](int position) { return kYesNoTexts[static_cast<std::size_t>(position)]; };
    std::cout << "波特率：" << RateTextOfBaudCode(block[1]) << "\n"
              << "设备ID：" << DeviceIdText(block[2]) << "\n"
              << "485是否返回：" << yesNo(p.rs485Reply) << "\n"
              << "485是否抢先：" << yesNo(p.rs485Preempt) << "\n"
              << "语音播放完成是否返回：" << yesNo(p.playDoneReply) << "\n"
              << "继电器工作模式：" << kRelayModeTexts[static_cast<std::size_t>(p.relayMode)]
              << "\n";
}

void AddConfigCommand(CLI::App& app) {
    CLI::App* config = app.add_subcommand("config", "Write or read the device settings");
    config->require_subcommand(1);

    auto writeOptions = std::make_shared<ConfigWriteOptions>();
    CLI::App* write = config->add_subcommand("write", "Write the device settings block");
    AddLinkOptions(write, writeOptions->link);
    write->add_option("--baud", writeOptions->rate, "Module's serial rate")->check(RateValidator());
    write->add_option("--id", writeOptions->id, "Device ID (240 is reserved)");
    const auto yesNo = CLI::IsMember({"yes", "no"});
    write->add_option("--play-done-reply", writeOptions->playDoneReply)->check(yesNo);
    write->add_option("--rs485-preempt", writeOptions->rs485Preempt)->check(yesNo);
    write->add_option("--rs485-reply", writeOptions->rs485Reply)->check(yesNo);
    write->add_option("--relay", writeOptions->relay)->check(CLI::IsMember({"auto", "controlled"}));
    write->callback([writeOptions] { RunConfigWrite(*writeOptions); });

    AddReadCommand(config, "Read the device settings block", PrintDeviceSettings);
}

// --- channels write / read ---

const std::map<std::string, PlayControl> kPlayControls = {{"queue", PlayControl::Queue},
                                                          {"preempt", PlayControl::Preempt},
                                                          {"nosample", PlayControl::NoSample}};

std::string PlayName(PlayControl play) {
    for (const auto& [name, control] : kPlayControls) {
        if (control == play) return name;
    }
    return {};
}

std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::stringstream stream(text);
    std::string part;
    while (std::getline(stream, part, separator))
        parts.push_back(part);
    return parts;
}

std::optional<int> WholeNumber(const std::string& text, int low, int high) {
    int value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || stop != end || value < low || value > high) {
        return std::nullopt;
    }
    return value;
}

// "N=MODE,PLAY[,stop]" into channel N's setting; an error text when it is not one the dialog
// offers.
std::string ParseChannel(const std::string& text, ChannelSettings& settings,
                         std::vector<bool>& named) {
    const std::string usage = "--channel " + text +
                              ": expected N=MODE,PLAY[,stop] with N 1 to 12, " +
                              "MODE 0 to 4, PLAY queue, preempt or nosample";
    const auto equals = text.find('=');
    if (equals == std::string::npos) return usage;
    const auto channel = WholeNumber(text.substr(0, equals), 1, kChannelCount);
    const auto parts = Split(text.substr(equals + 1), ',');
    if (!channel || parts.size() < 2 || parts.size() > 3) return usage;
    const auto mode = WholeNumber(parts[0], 0, kInputModeCount - 1);
    const auto play = kPlayControls.find(parts[1]);
    if (!mode || play == kPlayControls.end()) return usage;
    if (parts.size() == 3 && parts[2] != "stop") return usage;
    const auto index = static_cast<std::size_t>(*channel - 1);
    if (named[index]) return "--channel: channel " + std::to_string(*channel) + " named twice";
    ChannelSetting setting{static_cast<InputMode>(*mode), play->second, parts.size() == 3};
    const auto offered = PlayListFor(setting.mode);
    if (std::find(offered.begin(), offered.end(), setting.play) == offered.end()) {
        return "--channel " + text + ": a looping mode (1 or 3) plays preempt or nosample";
    }
    named[index] = true;
    settings[index] = setting;
    return {};
}

struct ChannelsWriteOptions {
    LinkOptions link;
    int rate = 9600;
    std::string id = "1";
    std::vector<std::string> channels;
};

void RunChannelsWrite(const ChannelsWriteOptions& options) {
    ChannelSettings settings{};
    std::vector<bool> named(kChannelCount, false);
    for (const auto& text : options.channels) {
        const std::string error = ParseChannel(text, settings, named);
        if (!error.empty()) return Fail(error);
    }
    const auto id = AcceptedId(options.id);
    if (!id) return;
    ChannelPositionsSet positions{};
    std::transform(settings.begin(), settings.end(), positions.begin(), ChannelPositionsOf);
    const ConfigBlock block = ChannelSettingsBlock(RatePosition(options.rate), *id, positions);
    RunWrite(options.link, [&](SerialPort& port) {
        return SetChannelSettings(port, block, options.link.noHandshake);
    });
}

void PrintChannels(const ConfigBlock& block, bool json) {
    const ChannelDialogValues values = ChannelDialogValuesOf(block);
    if (json) {
        std::cout << "{\"baud\": " << RateJson(block[1]) << ", \"id\": " << values.idText
                  << ", \"channels\": [";
    } else {
        std::cout << "波特率：" << RateTextOfBaudCode(block[1]) << "\n"
                  << "设备ID：" << values.idText << "\n";
    }
    for (int n = 0; n < kChannelCount; ++n) {
        const ChannelSetting channel =
            ChannelSettingOf(values.channels[static_cast<std::size_t>(n)]);
        const bool unset = channel.mode == InputMode::Unset;
        const auto mode = static_cast<std::size_t>(channel.mode);
        if (json) {
            std::cout << (n ? ", " : "")
                      << "{\"mode\": " << (unset ? std::string("null") : std::to_string(mode))
                      << ", \"play\": \"" << PlayName(channel.play)
                      << "\", \"stop_on_open\": " << Bool(channel.stopOnOpen) << "}";
        } else {
            std::cout << n + 1 << ": " << (unset ? "-" : kInputModeTexts[mode]) << ", "
                      << PlayControlText(channel.play)
                      << (channel.stopOnOpen ? ", 断开立刻停止" : "") << "\n";
        }
    }
    if (json) std::cout << "]}\n";
}

void AddChannelsCommand(CLI::App& app) {
    CLI::App* channels = app.add_subcommand("channels", "Write or read the per-channel settings");
    channels->require_subcommand(1);

    auto writeOptions = std::make_shared<ChannelsWriteOptions>();
    CLI::App* write = channels->add_subcommand("write", "Write the per-channel settings block");
    AddLinkOptions(write, writeOptions->link);
    write->add_option("--baud", writeOptions->rate, "Module's serial rate")->check(RateValidator());
    write->add_option("--id", writeOptions->id, "Device ID (240 is reserved)");
    write->add_option("--channel", writeOptions->channels,
                      "N=MODE,PLAY[,stop]: channel 1-12, input mode 0-4, queue|preempt|nosample; "
                      "channels not named: mode 0, queue");
    write->callback([writeOptions] { RunChannelsWrite(*writeOptions); });

    AddReadCommand(channels, "Read the per-channel settings block", PrintChannels);
}

// --- play ---

struct PlayOptions {
    LinkOptions link;
    int address = 1;
    int segment = 1;
};

void RunPlay(const PlayOptions& options) {
    WithModule(options.link, [&](SerialPort& port) {
        const PlayTestResult result = RunPlayTest(port, options.address, options.segment);
        std::cout << "发送:" << result.sentText << "\n接收:" << result.receivedText;
        if (result.check != PlayAnswerCheck::Good) {
            std::cout << " (" << PlayAnswerMark(result.check) << ")";
            SetExitCode(1);
        }
        std::cout << "\n";
    });
}

void AddPlayCommand(CLI::App& app) {
    auto options = std::make_shared<PlayOptions>();
    CLI::App* play = app.add_subcommand("play", "Make the module play one recording");
    AddLinkOptions(play, options->link);
    play->add_option("--address", options->address, "Device ID the frame goes to")
        ->check(CLI::Range(0, 255));
    play->add_option("SEGMENT", options->segment, "Recording number")
        ->required()
        ->check(CLI::Range(kFirstSegment, kLastSegment));
    play->callback([options] { RunPlay(*options); });
}

}  // namespace

void AddConfigCommands(CLI::App& app) {
    AddConfigCommand(app);
    AddChannelsCommand(app);
    AddPlayCommand(app);
}

}  // namespace pellrun::cli
