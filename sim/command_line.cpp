#include "sim/command_line.h"

#include <charconv>

namespace zelmo {

namespace {

std::optional<int> ParseNumber(const std::string& text) {
    int value = 0;
    const char* end = text.data() + text.size();
    auto [rest, error] = std::from_chars(text.data(), end, value);
    // from_chars stops at the first character that does not fit, so `rest` must reach the end:
    // "12x" is refused. A number too large for int sets `error`, and "-1" parses but fails the
    // sign test.
    if (text.empty() || error != std::errc{} || rest != end || value < 0) return std::nullopt;
    return value;
}

}  // namespace

std::optional<NoiseSetting> ParseNoise(const std::string& text) {
    const std::string prefix = "noise=";
    // rfind from position 0 can match only at the start, which makes this a prefix test.
    if (text.rfind(prefix, 0) != 0) return std::nullopt;
    const std::string value = text.substr(prefix.size());
    const auto colon = value.find(':');
    // Without a colon the count is npos and the whole value is the rate. "noise=0.01:7" gives rate
    // 0.01 and seed 7.
    const std::string rateText = value.substr(0, colon);
    double rate = 0;
    const char* end = rateText.data() + rateText.size();
    auto [rest, error] = std::from_chars(rateText.data(), end, rate);
    // The negated range also refuses NaN, which from_chars can parse and which fails both
    // comparisons. A rate of 1 is accepted, 0 is not.
    if (rateText.empty() || error != std::errc{} || rest != end || !(rate > 0 && rate <= 1))
        return std::nullopt;
    // An absent seed stays empty, which keeps it distinct from a seed of 0; "noise=0.5:" is
    // refused below for its empty seed.
    NoiseSetting noise{rate, std::nullopt};
    if (colon == std::string::npos) return noise;
    const std::string seedText = value.substr(colon + 1);
    std::uint64_t seed = 0;
    const char* seedEnd = seedText.data() + seedText.size();
    auto [seedRest, seedError] = std::from_chars(seedText.data(), seedEnd, seed);
    if (seedText.empty() || seedError != std::errc{} || seedRest != seedEnd) return std::nullopt;
    noise.seed = seed;
    return noise;
}

std::string ModuleImagePath(const std::string& savePath, int number) {
    // For "a.bin", number 1 gives "a.bin", number 2 "a.bin.1" and number 3 "a.bin.2".
    return number <= 1 ? savePath : savePath + "." + std::to_string(number - 1);
}

std::optional<Fault> ParseFault(const std::string& text) {
    if (text == "silent") return Fault{FaultKind::Silent, 0};
    if (text == "wrong-handshake") return Fault{FaultKind::WrongHandshake, 0};
    if (text == "short-config") return Fault{FaultKind::ShortConfigAnswer, 0};
    const auto equals = text.find('=');
    if (equals == std::string::npos) return std::nullopt;
    const std::string name = text.substr(0, equals);
    const auto count = ParseNumber(text.substr(equals + 1));
    if (!count || *count < 1) return std::nullopt;
    if (name == "answer-from") return Fault{FaultKind::AnswerFromNth, *count};
    if (name == "drop") return Fault{FaultKind::DropByte, *count};
    if (name == "corrupt") return Fault{FaultKind::CorruptByte, *count};
    if (name == "blank") return Fault{FaultKind::BlankByte, *count};
    if (name == "hangup") return Fault{FaultKind::HangUpMidTransfer, *count};
    if (name == "read-drop") return Fault{FaultKind::ReadDrop, *count};
    if (name == "read-drop-from") return Fault{FaultKind::ReadDropFrom, *count};
    if (name == "read-corrupt") return Fault{FaultKind::ReadCorrupt, *count};
    if (name == "read-flip") return Fault{FaultKind::ReadFlip, *count};
    if (name == "stuck") return Fault{FaultKind::StuckByte, *count};
    if (name == "pull-after-erase") return Fault{FaultKind::PullAfterErase, *count};
    return std::nullopt;
}

std::optional<CommandLine> ParseCommandLine(const std::vector<std::string>& args,
                                            std::string& error) {
    CommandLine line;
    Options& o = line.options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--pace") {
            o.pace = true;
            continue;
        }
        if (arg == "--strict") {
            o.strict = true;
            continue;
        }
        if (i + 1 >= args.size()) {
            error = arg.rfind("--", 0) == 0 ? arg + " needs a value" : "unknown argument " + arg;
            return std::nullopt;
        }
        const std::string& value = args[++i];
        std::optional<int> number = ParseNumber(value);
        if (arg == "--link") {
            o.linkPath = value;
        } else if (arg == "--image") {
            o.imagePath = value;
        } else if (arg == "--save") {
            line.savePath = value;
        } else if (arg == "--log") {
            o.logPath = value;
        } else if (arg == "--device-id" && number && *number <= 255) {
            o.deviceId = *number;
        } else if (arg == "--baud" && number && *number > 0) {
            o.baud = *number;
        } else if (arg == "--erase-ms" && number) {
            o.eraseMs = *number;
        } else if (arg == "--program-ms" && number) {
            o.programMs = *number;
        } else if (arg == "--replug-ms" && number) {
            o.replugMs = *number;
        } else if (arg == "--idle-ms" && number) {
            o.idleMs = *number;
        } else if (arg == "--fault" && ParseNoise(value)) {
            o.noise = *ParseNoise(value);
        } else if (arg == "--fault" && ParseFault(value)) {
            o.faults.push_back(*ParseFault(value));
        } else {
            error = "bad argument " + arg + " " + value;
            return std::nullopt;
        }
    }
    if (o.linkPath.empty()) {
        error = "--link PATH is required";
        return std::nullopt;
    }
    return line;
}

}  // namespace zelmo
