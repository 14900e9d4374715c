// pellrun-cli convert: foreign audio into recordings the module plays.
#include <cstdio>
#include <iostream>

#include "cli/commands.h"
#include "cli/exit_codes.h"
#include "cli/paths.h"
#include "cli/text_columns.h"
#include "core/audio/convert.h"
#include "core/audio/recording_writer.h"
#include "core/download/folder_listing.h"

namespace pellrun::cli {

namespace {

// Filled in by the parser. An empty `format` means that --format was not given and the converter
// chooses.
struct ConvertCommandOptions {
    std::vector<std::string> sources;
    std::string folder;
    std::string format;
    bool normalize = false;
};

// Two decimals, so 1.5 becomes "1.50 秒"; snprintf cuts a text that would not fit instead of
// writing past the buffer.
std::string Seconds(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f 秒", seconds);
    return text;
}

// A file's name as the terminal may show it: a name can hold control characters.
std::string FileName(const std::filesystem::path& path) {
    return TerminalSafe(DisplayName(path.filename()));
}

void Report(const audio::ConvertResult& result) {
    const std::string name = FileName(result.source);
    const std::string output = FileName(result.output);
    const std::string format = audio::FormatName(result.formatCode);
    switch (result.outcome) {
        case audio::ConvertOutcome::Converted:
            std::cout << name << "：" << result.sourceFormat << " → " << output << "（" << format
                      << "，" << Seconds(result.seconds) << "）" << std::endl;
            break;
        case audio::ConvertOutcome::Copied:
            std::cout << name << "：" << result.sourceFormat << " → 原样复制为 " << output << "（"
                      << format << "，" << Seconds(result.seconds) << "）" << std::endl;
            break;
        case audio::ConvertOutcome::Unreadable:
            std::cerr << name << "：不能转换：" << TerminalSafe(result.reason) << std::endl;
            break;
        case audio::ConvertOutcome::Failed:
        case audio::ConvertOutcome::NameClash:
            std::cerr << name << "：没有写入：" << TerminalSafe(result.reason) << std::endl;
            break;
    }
    if (result.tooLargeForModule)
        std::cerr << "注意：" << output << " 单独下载也超出模块的容量（8 MB），请缩短或分成几段"
                  << std::endl;
}

int RunConvert(const ConvertCommandOptions& options) {
    audio::ConvertOptions convertOptions;
    if (!options.format.empty())
        convertOptions.formatCode = *audio::ParseFormatName(options.format);
    convertOptions.normalize = options.normalize;
    // UTF-8 arguments, which a plain std::string path would read in Windows' ANSI code page.
    std::vector<std::filesystem::path> sources;
    for (const std::string& source : options.sources)
        sources.push_back(PathFromUtf8(source));
    bool refused = false;
    bool failed = false;
    for (const audio::ConvertResult& result :
         audio::ConvertRecordings(sources, PathFromUtf8(options.folder), convertOptions)) {
        Report(result);
        refused |= result.outcome == audio::ConvertOutcome::Unreadable ||
                   result.outcome == audio::ConvertOutcome::NameClash;
        failed |= result.outcome == audio::ConvertOutcome::Failed;
    }
    return refused ? kExitRefused : failed ? kExitFailed : kExitOk;
}

}  // namespace

void AddConvertCommand(CLI::App& app, Commands& commands) {
    // Shared with the lambda below, because CLI11 writes into these fields only after this
    // function has returned.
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
