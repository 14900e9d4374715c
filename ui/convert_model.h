// The model of 转换格式: the files to convert (the list's rows, and files added from any folder),
// the format and normalisation chosen, what the dialog shows while the files are converted and a
// line per file when they are, and the main window's part around it (where its choosers open,
// which folder it may write into, which rows it converts, which recordings' numbers moved).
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

// The file chooser of "添加文件…".
inline constexpr const char* kConvertFilesCaption = "选择要转换的录音";
inline constexpr const char* kConvertFilesFilterName = "音频文件";
inline constexpr const char* kConvertFilesPatterns =
    "*.wav;*.mp3;*.flac;*.ogg;*.opus;*.aif;*.aiff;*.au;*.caf;*.w64";

class ConvertModel {
  public:
    // `folder` is the output folder; the file chooser opens first in `pickFolder` (the recording
    // folder), later in the folder files were last added from.
    ConvertModel(std::vector<std::filesystem::path> sources, std::filesystem::path folder,
                 std::filesystem::path pickFolder = {});

    const std::vector<std::filesystem::path>& Sources() const { return sources_; }
    const std::filesystem::path& Folder() const { return folder_; }
    std::string TargetText() const;  // "转换到：<folder>"

    // "添加文件…", until the run starts: files from any folder join the list, except one listed
    // already and one inside the output folder (its result would land beside it).
    void AddSources(const std::vector<std::filesystem::path>& files);
    const std::filesystem::path& PickFolder() const { return pickFolder_; }
    // The list before the run: each source's whole name, so that its folder shows.
    std::vector<std::string> SourceLines() const;
    bool MayAdd() const { return !running_ && !finished_; }
    bool MayStart() const { return MayAdd() && !sources_.empty(); }

    // The choices, while nothing runs.
    int FormatPosition() const { return formatPosition_; }
    void ChooseFormat(int position);
    bool Normalize() const { return normalize_; }
    void SetNormalize(bool normalize) { normalize_ = normalize; }
    audio::ConvertOptions Options() const;

    // "开始": false when it has run, runs already or has no file. Nothing is chosen or closed
    // while it runs.
    bool Start();
    bool Running() const { return running_; }
    bool Finished() const { return finished_; }
    bool MayClose() const { return !running_; }

    // "共 3 个文件", "正在转换 2/3：b.mp3", "完成：2 个文件可以下载，1 个没有转换".
    // After "添加文件…" left files out: "共 3 个文件（1 个在输出文件夹中，没有加入）".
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
    void CountSources(std::size_t leftOut);

    std::vector<std::filesystem::path> sources_;
    std::filesystem::path folder_;
    std::filesystem::path pickFolder_;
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
// Where the output folder's chooser opens: the folder converted into last time while it exists,
// else the recording folder's parent (a new folder beside it), else nowhere in particular.
std::filesystem::path ConvertFolderStart(const std::filesystem::path& lastOutput,
                                         const std::filesystem::path& recordingFolder);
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
