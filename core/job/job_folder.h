// A job's recording folder: pinned when the job is made, compared with the job before a download,
// so a changed recording never reaches a module under a job that did not test it.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "core/download/folder_listing.h"
#include "core/job/production_job.h"

namespace pellrun {

struct FolderPin {
    std::vector<ListedFile> listed;  // as a download lists the folder
    std::vector<PinnedFile> files;
    std::string imageSha256;
    std::string error;  // a file that cannot be read, with the OS's reason; or the image's error
    bool ok() const { return error.empty(); }
};

// Lists `folder` and hashes each file and the flash image a download writes of it.
FolderPin PinFolder(const std::filesystem::path& folder);

// What differs between the job and the folder as pinned now, one text each, in list order:
// "a.wav 已修改", "b.wav 已删除", "c.wav 新增", "映像已改变"; empty when it still matches.
std::vector<std::string> JobFolderChanges(const ProductionJob& job, const FolderPin& now);

// "作业的录音文件夹已改变：a.wav 已修改，b.wav 已删除"
std::string JobChangedText(const std::vector<std::string>& changes);

}  // namespace pellrun
