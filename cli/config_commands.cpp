// config write/read, channels write/read and play: the configuration dialogs' jobs from a terminal.
#include <algorithm>
#include <charconv>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>

#include "cli/commands.h"
#include "cli/exit_codes.h"
#include "cli/json_text.h"
#include "cli/link_texts.h"
#include "cli/module_link.h"
#include "cli/settings_options.h"
#include "core/config/config_block.h"
#include "core/config/dialog_mapping.h"
#include "core/config/play_test.h"
#include "core/link/serial_port.h"

namespace pellrun::cli {

namespace {

// Hands exitCode straight back, so a caller can report an error and return its code in one
// statement.
int Fail(const std::string& text, int exitCode) {
    std::cerr << text << "\n";
    return exitCode;
}

// The values are positions in the yes/no choice, not truth values: "yes" is 0 and "no" is 1, the
// reverse of the option bytes that OptionJson reads.
const std::map<std::string, int> kYesNoPositions = {{"yes", 0}, {"no", 1}};

// The count tells an option left out from one given with its initial value, which the value alone
// cannot. "--baud 9600" counts as given and overrides the module's rate although `rate` was 9600
// already.
bool Given(const CLI::Option* option) {
    return option->count() > 0;
}

}  // namespace

CLI::Validator RateOptionCheck() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            for (int rate : kRates) {
                if (text == std::to_string(rate)) return {};
            }
            return "rate must be one of 4800, 9600, 14400, 19200, 38400, 57600, 115200";
        },
        "RATE");
}

int RateListPosition(int rate) {
    const auto found = std::find(kRates.begin(), kRates.end(), rate);
    return static_cast<int>(found - kRates.begin());
}

void AddDeviceSettingOptions(CLI::App* command, DeviceSettingOptions& options, const char* idHelp) {
    options.rateOption = command->add_option("--baud", options.rate, "Module's serial rate")
                             ->check(RateOptionCheck());
    options.idOption = command->add_option("--id", options.id, idHelp);
    const auto yesNo = CLI::IsMember({"yes", "no"});
    options.deviceOnly = {
        command->add_option("--play-done-reply", options.playDoneReply)->check(yesNo),
        command->add_option("--rs485-preempt", options.rs485Preempt)->check(yesNo),
        command->add_option("--rs485-reply", options.rs485Reply)->check(yesNo),
        command->add_option("--relay", options.relay)->check(CLI::IsMember({"auto", "controlled"})),
    };
}

bool DeviceSettingOptions::AllGiven() const {
    return Given(rateOption) && Given(idOption) &&
           std::all_of(deviceOnly.begin(), deviceOnly.end(), Given);
}

DeviceSettingsPositions GivenOver(DeviceSettingsPositions base,
                                  const DeviceSettingOptions& options) {
    const auto given = [&](std::size_t i) { return Given(options.deviceOnly[i]); };
    if (Given(options.rateOption)) base.rate = RateListPosition(options.rate);
    if (given(0)) base.playDoneReply = kYesNoPositions.at(options.playDoneReply);
    if (given(1)) base.rs485Preempt = kYesNoPositions.at(options.rs485Preempt);
    if (given(2)) base.rs485Reply = kYesNoPositions.at(options.rs485Reply);
    if (given(3)) base.relayMode = options.relay == "controlled" ? 1 : 0;
    return base;
}

namespace {

// The device-ID rule; a refusal is reported (exit 2) and nothing must be sent.
std::optional<Byte> AcceptedId(const std::string& text, int& code) {
    // The result carries the ID and `code` carries the exit code. `code` is written only on a
    // refusal, so a caller may read it only when the result is empty.
    const DeviceIdRuling ruling = ApplyDeviceIdRule(text);
    if (!ruling.accepted) {
        code = Fail(ruling.refusalText, kExitUsage);
        return std::nullopt;
    }
    return ruling.idByte;
}

// A write stopped by a signal before its first frame: nothing was sent.
int StoppedBeforeWrite(const SignalScope& signals) {
    return Fail("stopped: nothing written", signals.ExitCode());
}

// Tells how a configuration write ended; the exit code: 0 written (checked, or sent unchecked
// because the operator chose --no-handshake), 4 the link failed, 5 the module holds other bytes.
int ReportWrite(const ConfigWriteResult& result) {
    const char* text = ConfigWriteText(result);
    switch (result.outcome) {
        case ConfigWriteOutcome::Checked:
        case ConfigWriteOutcome::SentUnverified:
            std::cout << text << "\n";
            return kExitOk;
        case ConfigWriteOutcome::Differs:
            return Fail(text, kExitDifference);
        case ConfigWriteOutcome::SendFailed:
        case ConfigWriteOutcome::NotChecked:
            // Both outcomes leave the switch for the shared return below, which adds the link's
            // own failure to the text and exits with 4.
            break;
    }
    return Fail(LinkFailureText(text, result.link), kExitLinkFailed);
}

// A configuration block read from the module, or why there is none.
struct ModuleBlock {
    std::optional<ConfigBlock> block;  // a valid block
    // Kept even when `block` is empty: callers need its status to choose an exit code, and its
    // bytes to print a block that arrived but is invalid.
    ConfigReadResult read;
    std::string invalidWhy;  // the read's, or what `problems` finds in the block
};

// Reads the block once and lets `problems` decide whether it is usable, because the device
// settings and the channel settings have different rules for the same bytes.
ModuleBlock ReadModuleBlock(SerialPort& port, bool noHandshake,
                            std::string (*problems)(const ConfigBlock&)) {
    ModuleBlock result{std::nullopt, ReadConfigBlock(port, noHandshake), {}};
    result.invalidWhy = result.read.invalidWhy;
    if (result.read.status == ConfigReadStatus::Read ||
        result.read.status == ConfigReadStatus::Invalid) {
        // This verdict replaces the read's own, in both directions. A block with status Invalid
        // becomes usable when `problems` returns an empty text, and one with status Read is
        // withheld when it returns a reason. For the other statuses the read's own reason stands.
        result.invalidWhy = problems(result.read.block);
        if (result.invalidWhy.empty()) result.block = result.read.block;
    }
    return result;
}

// The exit code of a read that gave no valid block, after saying why: 4 when the link failed,
// 5 for an erased or invalid block, 2 when nothing could be read (--no-handshake).
int ReportNoBlock(const ModuleBlock& read) {
    // The reason is tested before the status. A block that arrived whole but failed `problems`
    // still has status Read, and the switch below would report that as a link failure with exit 4
    // instead of 5.
    if (!read.invalidWhy.empty())
        return Fail(std::string(kInvalidSettingsText) + "：" + read.invalidWhy, kExitDifference);
    switch (read.read.status) {
        case ConfigReadStatus::Skipped:
            return Fail("not read: with --no-handshake no answer is read", kExitUsage);
        case ConfigReadStatus::Erased:
            return Fail(kNoSettingsText, kExitDifference);
        case ConfigReadStatus::Failed:
        case ConfigReadStatus::NotAnAnswer:
        case ConfigReadStatus::Invalid:
        case ConfigReadStatus::Read:
            break;
    }
    return Fail(LinkFailureText(kReadFailedText, read.read.link), kExitLinkFailed);
}

// Why a write that changes only some settings cannot start from the module's: its block could
// not be read or is not valid. `all` names the options that are then needed.
int RefusePartialWrite(const ModuleBlock& read, const std::string& all) {
    // Both write commands return through ReportNoBlock on Failed and NotAnAnswer before they get
    // here, so the last branch is left with blocks that arrived but hold invalid settings.
    std::string why = read.read.status == ConfigReadStatus::Skipped
                          ? "with --no-handshake the module's settings are not read"
                      : read.read.status == ConfigReadStatus::Erased
                          ? std::string(kNoSettingsText)
                          : std::string(kInvalidSettingsText) + "：" + read.invalidWhy;
    // This is a usage error, not a link error: the operator can go on by giving the remaining
    // options, and nothing has been written yet.
    return Fail(why + "\nthe settings not given cannot be kept: give " + all + ", or --defaults",
                kExitUsage);
}

const char* Bool(bool value) {
    return value ? "true" : "false";
}

std::string ValidityJson(const std::string& invalid);

// "read" under `parent`: reads the configuration block and prints it with `print`. A block that
// `problems` finds invalid is reported as such (exit 5); with --json what could be decoded is
// printed too, marked "valid": false.
void AddReadCommand(CLI::App* parent, Commands& commands, const CliOptions& shared,
                    const std::string& description, std::string (*problems)(const ConfigBlock&),
                    void (*print)(const ConfigBlock& block, bool json,
                                  const std::string& invalid)) {
    struct ReadOptions {
        LinkOptions link;
        bool json = false;
    };
    auto options = std::make_shared<ReadOptions>();
    CLI::App* read = parent->add_subcommand("read", description);
    AddLinkOptions(read, options->link, shared, true);
    read->add_flag("--json", options->json, "Print JSON");
    commands.Add(read, [options, problems, print] {
        return WithModule(options->link, [&](SerialPort& port, const SignalScope&) {
            const ModuleBlock got = ReadModuleBlock(port, options->link.noHandshake, problems);
            if (got.block) {
                print(*got.block, options->json, {});
                return kExitOk;
            }
            const bool decoded = got.read.status == ConfigReadStatus::Read ||
                                 got.read.status == ConfigReadStatus::Invalid;
            if (decoded && options->json) print(got.read.block, true, got.invalidWhy);
            // An erased block holds no settings to decode; a reader still gets its one object.
            if (got.read.status == ConfigReadStatus::Erased && options->json)
                std::cout << "{" << ValidityJson(kNoSettingsText) << ", \"erased\": true}\n";
            return ReportNoBlock(got);
        });
    });
}

// "valid": true, or "valid": false with the reason, as the first members of a JSON object.
std::string ValidityJson(const std::string& invalid) {
    // Returns members without braces or a trailing comma; the caller writes the opening brace
    // before it and the separator after it.
    if (invalid.empty()) return "\"valid\": true";
    return "\"valid\": false, \"reason\": " + JsonString(invalid);
}

// An option byte as JSON: true for 1, false for 0, null for any other value.
const char* OptionJson(Byte value) {
    return value == 1 ? "true" : value == 0 ? "false" : "null";
}

// The rate of a baud code as JSON: its number, or null for a code outside the table.
std::string RateJson(Byte code) {
    // The sign has to be tested before the cast: a negative index turned into std::size_t would
    // become a huge one and read far outside kRates.
    const int index = RateIndexOfBaudCode(code);
    return index < 0 ? "null" : std::to_string(kRates[static_cast<std::size_t>(index)]);
}

// --- config write / read ---

struct ConfigWriteOptions {
    LinkOptions link;
    bool defaults = false;
    DeviceSettingOptions settings;
};

constexpr const char* kAllDeviceSettings =
    "--baud, --id, --play-done-reply, --rs485-preempt, --rs485-reply and --relay";

// Writes the options given and keeps the module's other settings, which are read first; when
// they cannot be read, every option (or --defaults) is needed.
int RunConfigWrite(const ConfigWriteOptions& options) {
    int code = kExitOk;
    std::optional<Byte> id;
    const DeviceSettingOptions& given = options.settings;
    if (Given(given.idOption) && !(id = AcceptedId(given.id, code))) return code;
    const bool fromScratch = options.defaults || given.AllGiven();
    if (!fromScratch && options.link.noHandshake) {
        return RefusePartialWrite({std::nullopt, {ConfigReadStatus::Skipped, {}, {}, {}}, {}},
                                  kAllDeviceSettings);
    }
    return WithModule(options.link, [&](SerialPort& port, const SignalScope& signals) {
        DeviceSettingsPositions base;
        Byte idByte = id.value_or(1);
        if (!fromScratch) {
            const ModuleBlock read = ReadModuleBlock(port, false, DeviceSettingsProblems);
            if (read.read.status == ConfigReadStatus::Failed ||
                read.read.status == ConfigReadStatus::NotAnAnswer) {
                return ReportNoBlock(read);
            }
            if (!read.block) return RefusePartialWrite(read, kAllDeviceSettings);
            base = DeviceSettingsPositionsOf(*read.block);
            idByte = id.value_or((*read.block)[2]);
        }
        const ConfigBlock block = DeviceSettingsBlock(GivenOver(base, given), idByte);
        if (signals.Signal() != 0) return StoppedBeforeWrite(signals);
        return ReportWrite(SetDeviceSettings(port, block, options.link.noHandshake));
    });
}

// The JSON branch looks at the raw bytes and the text branch at dialog positions. AddReadCommand
// passes invalid blocks only for JSON, where an odd byte must show as null: a byte 3 of 255 gives
// "play_done_reply": null.
void PrintDeviceSettings(const ConfigBlock& block, bool json, const std::string& invalid) {
    const DeviceSettingsPositions p = DeviceSettingsPositionsOf(block);
    if (json) {
        const char* relay = block[6] == 1 ? "\"controlled\"" : block[6] == 0 ? "\"auto\"" : "null";
        // int{} makes the ID print as a number; a one-byte character type would be streamed as a
        // character.
        std::cout << "{" << ValidityJson(invalid) << ", \"baud\": " << RateJson(block[1])
                  << ", \"id\": " << int{block[2]}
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

void AddConfigCommand(CLI::App& app, Commands& commands, const CliOptions& shared) {
    CLI::App* config = app.add_subcommand("config", "Write or read the device settings");
    config->require_subcommand(1);

    auto writeOptions = std::make_shared<ConfigWriteOptions>();
    CLI::App* write = config->add_subcommand(
        "write",
        "Write the device settings block: the options given, the module's other settings kept");
    AddLinkOptions(write, writeOptions->link, shared, true);
    AddDeviceSettingOptions(write, writeOptions->settings, "Device ID (240 is reserved)");
    write->add_flag("--defaults", writeOptions->defaults,
                    "Start from the settings dialog's defaults (9600, ID 1, play-done reply no, "
                    "RS-485 pre-emption and reply yes, relay auto) instead of the module's");
    commands.Add(write, [writeOptions] { return RunConfigWrite(*writeOptions); });

    AddReadCommand(config, commands, shared, "Read the device settings block",
                   DeviceSettingsProblems, PrintDeviceSettings);
}

// --- channels write / read ---

const std::map<std::string, PlayControl> kPlayControls = {{"queue", PlayControl::Queue},
                                                          {"preempt", PlayControl::Preempt},
                                                          {"nosample", PlayControl::NoSample}};

// Searches kPlayControls backwards, from value to name, so that the names printed are the ones
// --channel accepts. A value not in the table gives an empty string.
std::string PlayName(PlayControl play) {
    for (const auto& [name, control] : kPlayControls) {
        if (control == play) return name;
    }
    return {};
}

// Empty parts in the middle are kept but one at the end is lost: "0,,stop" gives "0", "" and
// "stop", while "2,queue," gives just "2" and "queue". An empty text gives no parts.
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
    // from_chars stops at the first character that doesn't fit, so `stop` must have reached the
    // end. For a range of 1 to 12, "12" gives 12, while "12x", "13", " 5" and a number too large
    // for int are all refused.
    if (text.empty() || error != std::errc() || stop != end || value < low || value > high) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

std::string ParseChannelOption(const std::string& text, ChannelSettings& settings,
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

namespace {

// The rate and ID texts count only when their options were given, as in the device settings. The
// channel texts are stored as typed and parsed by RunChannelsWrite, not during command-line
// parsing.
struct ChannelsWriteOptions {
    LinkOptions link;
    bool defaults = false;
    int rate = 9600;
    std::string id = "1";
    std::vector<std::string> channels;
    // CLI11 owns both option objects; the pointers are kept to ask whether the option was given.
    CLI::Option* rateOption = nullptr;
    CLI::Option* idOption = nullptr;
};

constexpr const char* kAllChannelSettings = "--baud, --id and --channel for all 12 channels";

// Writes the channels named (and --baud, --id when given) and keeps the module's other settings,
// which are read first; when they cannot be read, every setting (or --defaults) is needed.
int RunChannelsWrite(const ChannelsWriteOptions& options) {
    ChannelSettings named{};
    std::vector<bool> isNamed(kChannelCount, false);
    for (const auto& text : options.channels) {
        const std::string error = ParseChannelOption(text, named, isNamed);
        if (!error.empty()) return Fail(error, kExitUsage);
    }
    int code = kExitOk;
    std::optional<Byte> id;
    if (Given(options.idOption) && !(id = AcceptedId(options.id, code))) return code;
    const bool allNamed = std::all_of(isNamed.begin(), isNamed.end(), [](bool b) { return b; });
    const bool fromScratch =
        options.defaults || (Given(options.rateOption) && Given(options.idOption) && allNamed);
    if (!fromScratch && options.link.noHandshake) {
        return RefusePartialWrite({std::nullopt, {ConfigReadStatus::Skipped, {}, {}, {}}, {}},
                                  kAllChannelSettings);
    }
    return WithModule(options.link, [&](SerialPort& port, const SignalScope& signals) {
        ChannelSettings settings{};
        int ratePosition = RateListPosition(9600);
        Byte idByte = 1;
        if (!fromScratch) {
            const ModuleBlock read = ReadModuleBlock(port, false, ChannelSettingsProblems);
            if (read.read.status == ConfigReadStatus::Failed ||
                read.read.status == ConfigReadStatus::NotAnAnswer) {
                return ReportNoBlock(read);
            }
            if (!read.block) return RefusePartialWrite(read, kAllChannelSettings);
            const ChannelDialogValues values = ChannelDialogValuesOf(*read.block);
            std::transform(values.channels.begin(), values.channels.end(), settings.begin(),
                           ChannelSettingOf);
            ratePosition = values.rate;
            idByte = (*read.block)[2];
        }
        for (std::size_t n = 0; n < named.size(); ++n)
            if (isNamed[n]) settings[n] = named[n];
        if (Given(options.rateOption)) ratePosition = RateListPosition(options.rate);
        ChannelPositionsSet positions{};
        std::transform(settings.begin(), settings.end(), positions.begin(), ChannelPositionsOf);
        const ConfigBlock block =
            ChannelSettingsBlock(ratePosition, id.value_or(idByte), positions);
        if (signals.Signal() != 0) return StoppedBeforeWrite(signals);
        return ReportWrite(SetChannelSettings(port, block, options.link.noHandshake));
    });
}

void PrintChannels(const ConfigBlock& block, bool json, const std::string& invalid) {
    const ChannelDialogValues values = ChannelDialogValuesOf(block);
    if (json) {
        std::cout << "{" << ValidityJson(invalid) << ", \"baud\": " << RateJson(block[1])
                  << ", \"id\": " << values.idText << ", \"channels\": [";
    } else {
        std::cout << "波特率：" << RateTextOfBaudCode(block[1]) << "\n"
                  << "设备ID：" << values.idText << "\n";
    }
    for (int n = 0; n < kChannelCount; ++n) {
        const ChannelSetting channel =
            ChannelSettingOf(values.channels[static_cast<std::size_t>(n)]);
        // Unset shows as null or "-", and its value is not used as an index into kInputModeTexts,
        // because the conditional evaluates only the branch it picks.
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
    // Closes the array and the object that were opened before the loop.
    if (json) std::cout << "]}\n";
}

void AddChannelsCommand(CLI::App& app, Commands& commands, const CliOptions& shared) {
    CLI::App* channels = app.add_subcommand("channels", "Write or read the per-channel settings");
    channels->require_subcommand(1);

    auto writeOptions = std::make_shared<ChannelsWriteOptions>();
    CLI::App* write = channels->add_subcommand(
        "write",
        "Write the per-channel settings block: the settings given, the module's other "
        "settings kept");
    AddLinkOptions(write, writeOptions->link, shared, true);
    writeOptions->rateOption =
        write->add_option("--baud", writeOptions->rate, "Module's serial rate")
            ->check(RateOptionCheck());
    writeOptions->idOption =
        write->add_option("--id", writeOptions->id, "Device ID (240 is reserved)");
    write->add_option("--channel", writeOptions->channels,
                      "N=MODE,PLAY[,stop]: channel 1-12, input mode 0-4, queue|preempt|nosample");
    write->add_flag("--defaults", writeOptions->defaults,
                    "Start from 9600, ID 1 and every channel mode 0, queue, instead of the "
                    "module's settings");
    commands.Add(write, [writeOptions] { return RunChannelsWrite(*writeOptions); });

    AddReadCommand(channels, commands, shared, "Read the per-channel settings block",
                   ChannelSettingsProblems, PrintChannels);
}

// --- play ---

struct PlayOptions {
    LinkOptions link;
    int address = 1;
    int segment = 1;
};

int RunPlay(const PlayOptions& options) {
    if (IsReservedAddress(options.address)) {
        std::cerr << kReservedAddressMark << "\n";
        return kExitUsage;
    }
    return WithModule(options.link, [&](SerialPort& port, const SignalScope&) {
        const PlayTestResult result = RunPlayTest(port, options.address, options.segment);
        std::cout << "发送:" << result.sentText << "\n接收:" << result.receivedText;
        const std::string mark = PlayAnswerMark(result);
        if (!mark.empty()) std::cout << " (" << mark << ")";
        std::cout << "\n";
        return result.Succeeded() ? kExitOk : kExitFailed;
    });
}

void AddPlayCommand(CLI::App& app, Commands& commands, const CliOptions& shared) {
    auto options = std::make_shared<PlayOptions>();
    CLI::App* play = app.add_subcommand("play", "Make the module play one recording");
    AddLinkOptions(play, options->link, shared, true);
    play->add_option("--address", options->address, "Device ID the frame goes to")
        ->check(CLI::Range(0, 255));
    play->add_option("SEGMENT", options->segment, "Recording number")
        ->required()
        ->check(CLI::Range(kFirstSegment, kLastSegment));
    commands.Add(play, [options] { return RunPlay(*options); });
}

}  // namespace

void AddConfigCommands(CLI::App& app, Commands& commands, const CliOptions& options) {
    AddConfigCommand(app, commands, options);
    AddChannelsCommand(app, commands, options);
    AddPlayCommand(app, commands, options);
}

}  // namespace pellrun::cli

// What `job create` and `job show` share with config and channels.
namespace pellrun::cli {

void PrintSettingsBlock(const ConfigBlock& block, bool channels) {
    if (channels)
        PrintChannels(block, false, {});
    else
        PrintDeviceSettings(block, false, {});
}

}  // namespace pellrun::cli
