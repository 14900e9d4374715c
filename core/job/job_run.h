// A production job made ready to run, for every front alike: the job file read, its folder listed
// and held to the job's pins, and the download it gives (the folder's listing and content, the
// job's verification, its configuration block). A folder that no longer matches runs nothing.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/download/download_job.h"
#include "core/download/folder_listing.h"
#include "core/job/job_folder.h"
#include "core/job/production_job.h"

namespace pellrun {

struct LoadedJob {
    ProductionJob job;
    std::filesystem::path file;
    std::string sha256;  // of the job file's bytes: the record names the job by it
    std::filesystem::path folder;
    std::vector<ListedFile> files;  // as listed when the folder was checked
};

struct JobLoad {
    std::optional<LoadedJob> loaded;
    std::string error;                 // the file cannot be read, or is not a job
    std::vector<std::string> changes;  // what differs in the folder ("a.wav 已修改", ...)
    // Why the job cannot run: the error, or "作业的录音文件夹已改变：…"; empty when it can.
    std::string Refusal() const;
};

// A new job's folder: `job.files` and `job.imageSha256` pinned from `folder` as a download lists
// it. `error` when a file cannot be read; the preflight's refusal when a download would refuse
// the folder (nothing pinned then).
struct FolderPinning {
    std::string error;
    DownloadPreflight preflight;
    bool ok() const { return error.empty() && preflight.refusal == PlanRefusal::None; }
};
FolderPinning PinJobFolder(ProductionJob& job, const std::filesystem::path& folder);

// The folder as a job file at `jobFile` writes it: relative to the job file's folder when
// `relative`, else absolute; '/' between names.
std::string JobFolderText(const std::filesystem::path& folder, const std::filesystem::path& jobFile,
                          bool relative);

// Reads the job at `path` and checks its folder against what the job pins.
JobLoad LoadJob(const std::filesystem::path& path);

// What differs between the job and `folder` now; a folder that cannot be read is a change.
std::vector<std::string> JobFolderChangesNow(const ProductionJob& job,
                                             const std::filesystem::path& folder, FolderPin& pin);

// The configuration write frame the job's modules get (each with its own ID when the job has IDs).
ConfigFrame JobConfigFrame(const ProductionJob& job);

// The configuration block a configuration write frame carries.
ConfigBlock BlockOfConfigFrame(const ConfigFrame& frame);

// Why `content` may not be written under a job pinning `imageSha256`: the folder changed between
// the check and the read. Empty when it is still the pinned image.
std::string JobContentRefusal(const std::string& imageSha256, const RunContent& content);

// `download` set up for the job: its folder, listing, content (read now), verification and
// configuration frame. Returns why not (the content no longer matches the job), or empty.
[[nodiscard]] std::string PrepareJobDownload(const LoadedJob& loaded, DownloadJob& download);

}  // namespace pellrun
