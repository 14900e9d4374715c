#include "ui/convert_model.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <iterator>
#include <map>
#include <utility>

#include "core/download/recording_reader.h"
#include "core/link/os_reason_zh.h"

namespace pellrun::ui {

const ConvertFormatChoice kConvertFormats[5] = {
    {"自动（22050 Hz 以上的录音为 22050 Hz 16 位，其余 11025 Hz 16 位）", audio::kChooseFormat},
    {"11025 Hz 8 位", kFormat11k8Bit},
    {"11025 Hz 16 位", kFormat11k16Bit},
    {"22050 Hz 16 位", kFormat22k16Bit},
    {"11025 Hz 4 位 IMA ADPCM", kFormat11k4Bit},
};

namespace {

std::string FileName(const std::filesystem::path& path) {
    return DisplayName(path.filename());
}

// The same file or folder under any of its names; two paths that do not exist are the same only
// when they are spelled alike.
bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b) {
    std::error_code error;
    const bool same = std::filesystem::equivalent(a, b, error);
    return error ? a.lexically_normal() == b.lexically_normal() : same;
}

// The decoder's reasons as it words them (without a closing full stop), and ours. The decoder
// says a file "does not exist" for one it cannot open as audio, though the file is there.
const std::pair<const char*, const char*> kDecoderReasons[] = {
    {"File does not exist or is not a regular file", "无法作为音频文件打开"},
    {"Format not recognised", "不是可识别的音频格式"},
    {"File contains data in an unknown format", "文件中的音频格式未知"},
    // A codec this build lacks (the Windows build reads no FLAC, Ogg or MP3).
    {"File contains data in an unimplemented format", "本程序不能读取这种音频格式"},
    {"Supported file format but file is malformed", "文件已损坏"},
    {"Unspecified internal error", "解码器内部错误"},
    {"no channels or no sample rate", "没有声道或采样率"},
};

bool StartsAt(const std::string& text, std::size_t at, const std::string& phrase) {
    if (text.size() - at < phrase.size()) return false;
    for (std::size_t i = 0; i < phrase.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[at + i])) !=
            std::tolower(static_cast<unsigned char>(phrase[i])))
            return false;
    return true;
}

std::string ChineseDecoderReasons(const std::string& text) {
    std::string out;
    for (std::size_t at = 0; at < text.size();) {
        bool replaced = false;
        for (const auto& [english, chinese] : kDecoderReasons) {
            const std::string phrase = english;
            if (!StartsAt(text, at, phrase)) continue;
            out += chinese;
            at += phrase.size();
            if (at < text.size() && text[at] == '.') ++at;
            replaced = true;
            break;
        }
        if (!replaced) out += text[at++];
    }
    return out;
}

}  // namespace

std::string ConvertFormatText(int formatCode) {
    for (const ConvertFormatChoice& choice : kConvertFormats)
        if (choice.formatCode == formatCode) return choice.text;
    return {};
}

std::string ChineseConvertReasons(const std::string& reason) {
    return ChineseOsReasons(ChineseDecoderReasons(reason));
}

std::string ConvertResultLine(const audio::ConvertResult& result) {
    const std::string name = FileName(result.source);
    const std::string reason = ChineseConvertReasons(result.reason);
    char digits[32];
    const auto written =
        std::to_chars(digits, digits + sizeof digits, result.seconds, std::chars_format::fixed, 2);
    const std::string seconds(digits, written.ptr);
    const std::string tooLarge =
        result.tooLargeForModule ? "。注意：单独下载也超出模块的容量（8 MB）" : "";
    const std::string format = ConvertFormatText(result.formatCode);
    switch (result.outcome) {
        case audio::ConvertOutcome::Converted:
            return name + " → " + FileName(result.output) + "：" + format + "，" + seconds + " 秒" +
                   tooLarge;
        case audio::ConvertOutcome::Copied:
            return name + "：格式可以下载，原样复制为 " + FileName(result.output) + "（" + format +
                   "，" + seconds + " 秒）" + tooLarge;
        case audio::ConvertOutcome::Unreadable:
            return name + "：不能转换（" + reason + "）";
        case audio::ConvertOutcome::Failed:
        case audio::ConvertOutcome::NameClash:
            break;
    }
    return name + "：没有写入（" + reason + "）";
}

ConvertModel::ConvertModel(std::vector<std::filesystem::path> sources, std::filesystem::path folder,
                           std::filesystem::path pickFolder)
    : sources_(std::move(sources)), folder_(std::move(folder)), pickFolder_(std::move(pickFolder)) {
    CountSources(0);
}

void ConvertModel::CountSources(std::size_t leftOut) {
    current_ = "共 " + std::to_string(sources_.size()) + " 个文件";
    if (leftOut > 0) current_ += "（" + std::to_string(leftOut) + " 个在输出文件夹中，没有加入）";
}

void ConvertModel::AddSources(const std::vector<std::filesystem::path>& files) {
    if (!MayAdd() || files.empty()) return;
    std::size_t leftOut = 0;
    for (const std::filesystem::path& file : files) {
        if (SameFile(file.parent_path(), folder_)) {
            ++leftOut;
            continue;
        }
        const bool listed = std::any_of(sources_.begin(), sources_.end(),
                                        [&](const auto& source) { return SameFile(source, file); });
        if (!listed) sources_.push_back(file);
    }
    pickFolder_ = files.front().parent_path();  // one answer of the chooser comes from one folder
    CountSources(leftOut);
}

std::vector<std::string> ConvertModel::SourceLines() const {
    std::vector<std::string> lines;
    for (const std::filesystem::path& source : sources_)
        lines.push_back(DisplayName(source));
    return lines;
}

std::string ConvertModel::TargetText() const {
    return "转换到：" + DisplayName(folder_);
}

void ConvertModel::ChooseFormat(int position) {
    if (running_ || position < 0 || position >= static_cast<int>(std::size(kConvertFormats)))
        return;
    formatPosition_ = position;
}

audio::ConvertOptions ConvertModel::Options() const {
    audio::ConvertOptions options;
    options.formatCode = kConvertFormats[formatPosition_].formatCode;
    options.normalize = normalize_;
    return options;
}

bool ConvertModel::Start() {
    if (!MayStart()) return false;
    running_ = true;
    return true;
}

void ConvertModel::ShowProgress(const audio::ConvertProgress& progress) {
    if (progress.count == 0 || progress.index >= sources_.size()) return;
    current_ = "正在转换 " + std::to_string(progress.index + 1) + "/" +
               std::to_string(progress.count) + "：" + FileName(sources_[progress.index]);
    const double done = (double(progress.index) + progress.fraction) / double(progress.count);
    permille_ = static_cast<int>(done * 1000);
}

void ConvertModel::Finish(std::vector<audio::ConvertResult> results) {
    outcomes_ = std::move(results);
    lines_.clear();
    readyCount_ = 0;
    for (const audio::ConvertResult& result : outcomes_) {
        lines_.push_back(ConvertResultLine(result));
        if (result.outcome == audio::ConvertOutcome::Converted ||
            result.outcome == audio::ConvertOutcome::Copied)
            ++readyCount_;
    }
    permille_ = 1000;
    current_ = "完成：" + std::to_string(readyCount_) + " 个文件可以下载，" +
               std::to_string(static_cast<int>(outcomes_.size()) - readyCount_) + " 个没有转换";
    running_ = false;
    finished_ = true;
}

bool IsRecordingFolder(const std::filesystem::path& chosen,
                       const std::filesystem::path& recordingFolder) {
    std::error_code error;
    return std::filesystem::equivalent(chosen, recordingFolder, error);
}

std::filesystem::path ConvertFolderStart(const std::filesystem::path& lastOutput,
                                         const std::filesystem::path& recordingFolder) {
    std::error_code error;
    if (!lastOutput.empty() && std::filesystem::is_directory(lastOutput, error)) return lastOutput;
    std::filesystem::path recordings = recordingFolder;
    if (!recordings.has_filename()) recordings = recordings.parent_path();  // ends in a separator
    const std::filesystem::path beside = recordings.parent_path();
    if (!recordings.empty() && std::filesystem::is_directory(beside, error)) return beside;
    return {};
}

std::vector<std::filesystem::path> ConvertSources(const LayoutPlan& plan) {
    std::vector<std::filesystem::path> sources;
    for (const PlannedRow& row : plan.rows)
        if (row.verdict != Verdict::Unreadable) sources.push_back(row.file.path);
    return sources;
}

// A file that could not be converted leaves no file behind, so the ones after it move up, and
// files already in the chosen folder take numbers too.
std::optional<std::string> MovedNumbersText(const LayoutPlan& before,
                                            const std::vector<audio::ConvertResult>& outcomes,
                                            const std::vector<ListedFile>& after) {
    std::map<std::filesystem::path, std::filesystem::path> outputOf;
    for (const audio::ConvertResult& result : outcomes)
        if (result.outcome == audio::ConvertOutcome::Converted ||
            result.outcome == audio::ConvertOutcome::Copied)
            outputOf[result.source] = result.output.filename();
    std::map<std::filesystem::path, int> numberOf;
    for (std::size_t i = 0; i < after.size(); ++i)
        numberOf[after[i].path.filename()] = static_cast<int>(i) + 1;
    std::string text;
    for (const PlannedRow& row : before.rows) {
        const auto output = outputOf.find(row.file.path);
        if (output == outputOf.end()) continue;
        const auto number = numberOf.find(output->second);
        if (number == numberOf.end() || number->second == row.number) continue;
        std::string name = DisplayName(output->second);
        if (output->second != row.file.path.filename()) name += "（原 " + row.file.name + "）";
        text += "\n" + name + "：" + std::to_string(row.number) + " → " +
                std::to_string(number->second);
    }
    if (text.empty()) return std::nullopt;
    return "注意：新文件夹中以下录音的编号与原来不同：" + text;
}

}  // namespace pellrun::ui
