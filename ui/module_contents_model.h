// The model of 模块内容: the rows of the module's file table as the dialog lists them, what each
// read, play, export and comparison comes to in its status line, and which buttons may be used.
// The dialog runs the reads on the window's module controller and hands their results here.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "core/config/play_test.h"
#include "core/download/flash_reader.h"
#include "core/download/layout_plan.h"
#include "core/download/module_reader.h"
#include "ui/plan_model.h"

namespace pellrun::ui {

// The remembered folder 导出… opens in: where the last export went.
inline constexpr const char* kExportFolderKey = "ExportFolder";

enum ContentsColumn { kNumber, kFormat, kSeconds, kStart, kEnd, kCheck, kCompared, kColumnCount };
extern const std::array<const char*, kColumnCount> kContentsHeaders;

struct ContentsRow {
    std::array<std::string, kColumnCount> cells;
    int number = 0;
    bool playable = false;  // its entry is usable and holds audio
};

// What a message box says beside the status line, if any.
enum class ContentsNotice { None, Information, Warning };

struct ContentsButtons {
    bool playOnModule = false;
    bool preview = false;
    bool exportAll = false;
    bool compare = false;
    bool stop = false;
};

class ModuleContentsModel {
  public:
    const FileTable& Table() const { return table_; }
    const std::vector<ContentsRow>& Rows() const { return rows_; }
    bool ComparedShown() const { return comparedShown_; }
    const std::string& Status() const { return status_; }
    void SetStatus(std::string text) { status_ = std::move(text); }

    // `selected`: the row's number, 0 for none; `busy`: a read runs; `previewPlaying`: the PC
    // plays a recording of this module.
    ContentsButtons Buttons(int selected, bool busy, bool previewPlaying) const;
    bool Playable(int number) const;
    const TableEntry* Entry(int number) const;

    // The reads' ends. Each sets the status line; a failed read says what to check.
    void BeginTableRead() { status_ = "正在读取文件表..."; }
    void ShowTableRead(const TableRead& read);
    void ShowPlay(int number, const PlayTestResult& result);
    void BeginExport() { status_ = "正在导出..."; }
    void ShowExport(const ExtractResult& result, const std::string& folder);
    void ShowPreviewRead(int number, const FlashReadResult& read, const std::string& fileError);
    // `why`: the player's reason for a failure; "试听失败" when it gives none.
    void ShowPreviewEnd(bool failed, const std::string& why);
    void ShowPreviewStopped() { status_ = "试听已停止"; }
    void BeginComparison() { status_ = "正在与文件夹比较..."; }
    // The comparison's rows and line; the box to show with it.
    ContentsNotice ShowComparison(const LayoutPlan& plan, const FolderComparison& comparison);

  private:
    void ShowTable();
    void ShowReadFailure(const LinkResult& link, std::uint32_t address);

    FileTable table_;
    std::vector<ContentsRow> rows_;
    bool comparedShown_ = false;
    std::string status_;
};

// "读取失败（地址 0x001000）：模块无应答。请检查…", or "读取已停止" for a stop.
std::string ContentsReadFailureText(const LinkResult& link, std::uint32_t address);

// 与文件夹比较 on a folder with files a download skips: the question before they are compared as
// the empty numbers such a download leaves.
std::string SkipRefusedQuestion(const std::string& refusal);

}  // namespace pellrun::ui
