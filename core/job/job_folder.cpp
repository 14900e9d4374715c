#include "core/job/job_folder.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>

#include "core/download/layout_plan.h"
#include "core/record/image_digest.h"
#include "core/record/sha256.h"

namespace pellrun {

namespace {

// The file's SHA-256; empty with `error` when it cannot be read.
std::string FileSha256(const ListedFile& file, std::string& error) {
    std::FILE* in = nullptr;
#ifdef _WIN32
    in = _wfopen(file.path.c_str(), L"rb");
#else
    in = std::fopen(file.path.c_str(), "rb");
#endif
    if (in == nullptr) {
        error = file.name + ": " + std::strerror(errno);
        return {};
    }
    Sha256 digest;
    std::uint8_t buffer[65536];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, in)) > 0)
        digest.Update(buffer, got);
    const bool failed = std::ferror(in) != 0;
    const int reason = errno;
    std::fclose(in);
    if (failed) {
        error = file.name + ": " + std::strerror(reason);
        return {};
    }
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (const std::uint8_t byte : digest.Final()) {
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 15];
    }
    return hex;
}

}  // namespace

FolderPin PinFolder(const std::filesystem::path& folder) {
    FolderPin pin;
    pin.listed = ScanFolder(folder);
    for (const ListedFile& file : pin.listed) {
        PinnedFile pinned{file.name, file.size, FileSha256(file, pin.error)};
        if (!pin.ok()) return pin;
        pin.files.push_back(std::move(pinned));
    }
    if (pin.files.empty()) {
        pin.error = DisplayName(folder) + ": no recordings";
        return pin;
    }
    pin.imageSha256 = ImageSha256(PlanLayout(pin.listed), pin.error);
    return pin;
}

std::vector<std::string> JobFolderChanges(const ProductionJob& job, const FolderPin& now) {
    std::map<std::string, const PinnedFile*> current;
    for (const PinnedFile& file : now.files)
        current[file.name] = &file;
    std::map<std::string, const PinnedFile*> pinned;
    for (const PinnedFile& file : job.files)
        pinned[file.name] = &file;

    std::vector<std::string> changes;
    for (const PinnedFile& file : job.files) {
        const auto found = current.find(file.name);
        if (found == current.end())
            changes.push_back(file.name + " 已删除");
        else if (!(*found->second == file))
            changes.push_back(file.name + " 已修改");
    }
    for (const PinnedFile& file : now.files)
        if (!pinned.count(file.name)) changes.push_back(file.name + " 新增");
    if (changes.empty() && now.imageSha256 != job.imageSha256) changes.push_back("映像已改变");
    return changes;
}

std::string JobChangedText(const std::vector<std::string>& changes) {
    std::string text = "作业的录音文件夹已改变：";
    for (std::size_t i = 0; i < changes.size(); ++i)
        text += (i ? "，" : "") + changes[i];
    return text;
}

}  // namespace pellrun
