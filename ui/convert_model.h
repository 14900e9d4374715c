// The model of 转换格式: the format and normalisation chosen, what the dialog shows while the
// files are converted and a line per file when they are, and the main window's part around it
// (which folder it may write into, which rows it converts, which recordings' numbers moved).
// Only the conversion's values are used here; the conversion itself runs in the dialog's thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/audio/convert.h"
#include "core/download/folder_listing.h"
#include "core/download/layout_plan.h"

namespace pellrun::ui {

struct ConvertFormatChoice {
    const char* text;
    int formatCode;
};
// The format list, first to last; the first chooses by the source.
extern const ConvertFormatChoice kConvertFormats[5];
// The list's text of a format code; empty for one it does not hold.
std::string ConvertFormatText(int formatCode);

// The decoder's English reasons in the operator's words, and the OS's reasons in Chinese.
std::string ChineseConvertReasons(const std::string& reason);
// One file's outcome as the dialog lists it.
std::string ConvertResultLine(const audio::ConvertResult& result);

class ConvertModel {
  public:
    ConvertModel(std::vector<std::filesystem::path> sources, std::filesystem::path folder);

    const std::vector<std::filesystem::path>& Sources() const { return sources_; }
    const std::filesystem::path& Folder() const { return folder_; }
    std::string TargetText() const;  // "转换到：<folder>"

    // The choices, while nothing runs.
    int FormatPosition() const { return formatPosition_; }
    void ChooseFormat(int position);
    bool Normalize() const { return normalize_; }
    void SetNormalize(bool normalize) { normalize_ = normalize; }
    audio::ConvertOptions Options() const;

    // "开始": false when it has run or runs already. Nothing is chosen or closed while it runs.
    bool Start();
    bool Running() const { return running_; }
    bool Finished() const { return finished_; }
    bool MayClose() const { return !running_; }

    // "共 3 个文件", "正在转换 2/3：b.mp3", "完成：2 个文件可以下载，1 个没有转换".
    const std::string& CurrentText() const { return current_; }
    // The bar, in thousandths.
    int Permille() const { return permille_; }
    void ShowProgress(const audio::ConvertProgress& progress);
    void Finish(std::vector<audio::ConvertResult> results);
    const std::vector<std::string>& Lines() const { return lines_; }
    const std::vector<audio::ConvertResult>& Outcomes() const { return outcomes_; }
    // Files now in the folder ready for the module (converted or copied).
    int ReadyCount() const { return readyCount_; }

  private:
    std::vector<std::filesystem::path> sources_;
    std::filesystem::path folder_;
    int formatPosition_ = 0;
    bool normalize_ = false;
    bool running_ = false;
    bool finished_ = false;
    std::string current_;
    int permille_ = 0;
    std::vector<std::string> lines_;
    std::vector<audio::ConvertResult> outcomes_;
    int readyCount_ = 0;
};

// The main window's 转换格式.
inline constexpr const char* kConvertFolderCaption = "选择转换后的文件夹";
// The chosen folder is the recording folder itself: refused, the originals are never changed.
inline constexpr const char* kConvertSameFolderText =
    "请选择另一个文件夹：转换格式不改动原来的文件";
// Whether `chosen` is the recording folder, however it is named (a link, another spelling).
bool IsRecordingFolder(const std::filesystem::path& chosen,
                       const std::filesystem::path& recordingFolder);
// The rows to convert: every row but one that cannot be read at all.
std::vector<std::filesystem::path> ConvertSources(const LayoutPlan& plan);
// What to tell after the converted folder is listed: the recordings whose number differs from
// the one they had ("b.wav（原 b.mp3）：2 → 1"), under a heading; none when none moved.
std::optional<std::string> MovedNumbersText(const LayoutPlan& before,
                                            const std::vector<audio::ConvertResult>& outcomes,
                                            const std::vector<ListedFile>& after);

}  // namespace pellrun::ui
