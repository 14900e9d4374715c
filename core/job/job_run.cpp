#include "core/job/job_run.h"

#include <algorithm>
#include <utility>

#include "core/record/image_digest.h"

namespace pellrun {

std::string JobLoad::Refusal() const {
    if (!error.empty()) return error;
    if (!changes.empty()) return JobChangedText(changes);
    return {};
}

std::vector<std::string> JobFolderChangesNow(const ProductionJob& job,
                                             const std::filesystem::path& folder, FolderPin& pin) {
    pin = PinFolder(folder);
    if (!pin.ok() && !pin.listed.empty()) return {pin.error};
    return JobFolderChanges(job, pin);
}

FolderPinning PinJobFolder(ProductionJob& job, const std::filesystem::path& folder) {
    FolderPinning pinning;
    FolderPin pin = PinFolder(folder);
    pinning.error = pin.error;
    if (!pinning.error.empty()) return pinning;
    pinning.preflight = PreflightDownload(pin.listed, false);
    if (!pinning.ok()) return pinning;
    job.files = std::move(pin.files);
    job.imageSha256 = std::move(pin.imageSha256);
    return pinning;
}

std::string JobFolderText(const std::filesystem::path& folder, const std::filesystem::path& jobFile,
                          bool relative) {
    std::error_code error;
    std::filesystem::path written = std::filesystem::absolute(folder, error);
    if (relative) {
        const auto jobFolder = std::filesystem::absolute(jobFile, error).parent_path();
        written = std::filesystem::proximate(written, jobFolder, error);
    }
    const std::u8string text = written.generic_u8string();
    return std::string(text.begin(), text.end());
}

JobLoad LoadJob(const std::filesystem::path& path) {
    JobLoad load;
    ParsedJob parsed = ReadJobFile(path);
    if (!parsed.job) {
        load.error = parsed.error;
        return load;
    }
    LoadedJob loaded;
    loaded.file = path;
    loaded.sha256 = JobFileSha256(path, load.error);
    if (!load.error.empty()) return load;
    loaded.folder = JobFolderPath(*parsed.job, path);
    FolderPin pin;
    load.changes = JobFolderChangesNow(*parsed.job, loaded.folder, pin);
    if (!load.changes.empty()) return load;
    loaded.job = std::move(*parsed.job);
    loaded.files = std::move(pin.listed);
    load.loaded = std::move(loaded);
    return load;
}

ConfigFrame JobConfigFrame(const ProductionJob& job) {
    return ConfigWriteFrame(BlockWithDeviceId(job.block, job.block[2]), 0x00);
}

ConfigBlock BlockOfConfigFrame(const ConfigFrame& frame) {
    constexpr std::size_t kBlockStart = 8;  // after the page-program frame's header and address
    ConfigBlock block{};
    std::copy_n(frame.begin() + kBlockStart, block.size(), block.begin());
    return block;
}

std::string JobContentRefusal(const std::string& imageSha256, const RunContent& content) {
    if (!content) return JobChangedText({"映像已改变"});
    std::string error;
    if (ImageSha256(*content, error) == imageSha256) return {};
    return JobChangedText({error.empty() ? "映像已改变" : error});
}

std::string PrepareJobDownload(const LoadedJob& loaded, DownloadJob& download) {
    download.folder = loaded.folder;
    download.files = loaded.files;
    download.content = ReadRunContent(download.files);
    if (std::string refusal = JobContentRefusal(loaded.job.imageSha256, download.content);
        !refusal.empty())
        return refusal;
    download.verify = loaded.job.verify;
    download.configFrame = JobConfigFrame(loaded.job);
    return {};
}

}  // namespace pellrun
