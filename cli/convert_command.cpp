// pellrun-cli convert: foreign audio into recordings the module plays.
#include <cstdio>
#include <iostream>

#include "cli/commands.h"
#include "cli/exit_codes.h"
#include "core/audio/convert.h"
#include "core/audio/recording_writer.h"

namespace pellrun::cli {

namespace {

struct ConvertCommandOptions {
    std::vector<std::string> sources;
    std::string folder;
    std::string format;
    bool normalize = false;
};

std::string Seconds(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f s", seconds);
    return text;
}

void Report(const audio::ConvertResult& result) {
    const std::string name = result.source.filename().string();
    switch (result.outcome) {
        case audio::ConvertOutcome::Converted:
            std::cout << name << ": " << result.sourceFormat << " → "
                      << audio::FormatName(result.formatCode) << ", " << Seconds(result.seconds)
                      << std::endl;
            break;
        case audio::ConvertOutcome::Copied:
            std::cout << name << ": " << result.sourceFormat << " → copied unchanged ("
                      << audio::FormatName(result.formatCode) << "), " << Seconds(result.seconds)
                      << std::endl;
            break;
        case audio::ConvertOutcome::Unreadable:
            std::cerr << name << ": cannot read: " << result.reason << std::endl;
            break;
        case audio::ConvertOutcome::Failed:
            std::cerr << name << ": not written: " << result.reason << std::endl;
            break;
    }
}

int RunConvert(const ConvertCommandOptions& options) {
    audio::ConvertOptions convertOptions;
    if (!options.format.empty())
        convertOptions.formatCode = *audio::ParseFormatName(options.format);
    convertOptions.normalize = options.normalize;
    const std::vector<std::filesystem::path> sources(options.sources.begin(),
                                                     options.sources.end());
    bool unreadable = false;
    bool failed = false;
    for (const audio::ConvertResult& result :
         audio::ConvertRecordings(sources, options.folder, convertOptions)) {
        Report(result);
        unreadable |= result.outcome == audio::ConvertOutcome::Unreadable;
        failed |= result.outcome == audio::ConvertOutcome::Failed;
    }
    return unreadable ? kExitRefused : failed ? kExitFailed : kExitOk;
}

}  // namespace

void AddConvertCommand(CLI::App& app, Commands& commands) {
    auto options = std::make_shared<ConvertCommandOptions>();
    CLI::App* command = app.add_subcommand(
        "convert",
        "Convert audio files (WAV, FLAC, Ogg, MP3, ...) into recordings the module plays");
    command->add_option("IN", options->sources, "Audio files to convert")->required();
    command->add_option("-o,--output", options->folder, "Folder for the converted recordings")
        ->required();
    command
        ->add_option("--format", options->format,
                     "11025/8, 11025/16, 22050/16 or adpcm (default: 22050/16 for sources at "
                     "22050 Hz or more, else 11025/16; accepted files are copied unchanged)")
        ->check(CLI::IsMember({"11025/8", "11025/16", "22050/16", "adpcm"}));
    command->add_flag("--normalize", options->normalize, "Raise or lower each to a -1 dBFS peak");
    commands.Add(command, [options] { return RunConvert(*options); });
}

}  // namespace pellrun::cli
