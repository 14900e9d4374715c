// A production job (作业): one text file that binds a product's recordings to its settings, so a
// bench cannot load the right recordings with the wrong settings. It pins the recording folder by
// each file's name, size and SHA-256 and by the flash image's SHA-256, carries the configuration
// block (device-settings or per-channel layout), the verification, and optionally the device IDs
// its modules take one each.
//
// The file is UTF-8 text, one "key = value" a line, '#' starting a comment line:
//
//   pellrun-job 1
//   name = Doorbell A
//   note = two voices
//   folder = recordings              relative to the job file's folder, or absolute
//   image_sha256 = <64 hex digits>
//   file = <size> <sha256> <name>    one per recording, in download order; the name runs to the end
//   settings = device                or: channels
//   block = FA 01 00 01 01 00 ...    configuration block bytes 1 to 15, in hex
//   verify = full                    full, quick or off
//   ids = 5-20                       optional: IDs in the order they are taken ("3,5-9,12")
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/config/config_block.h"
#include "core/download/folder_listing.h"
#include "core/download/verify_mode.h"

namespace pellrun {

inline constexpr int kJobFormatVersion = 1;

enum class JobLayout { DeviceSettings, Channels };

struct PinnedFile {
    std::string name;  // as listed (UTF-8)
    std::int64_t size = 0;
    std::string sha256;  // lower-case hex
    bool operator==(const PinnedFile&) const = default;
};

struct ProductionJob {
    std::string name;
    std::string note;
    std::string folder;  // as written in the file
    std::string imageSha256;
    std::vector<PinnedFile> files;
    JobLayout layout = JobLayout::DeviceSettings;
    ConfigBlock block{};  // bytes 1 to 15 as written; byte 0 is worked out when it is used
    VerifyMode verify = VerifyMode::Full;
    // The device IDs in the order modules take them; empty: every module gets block byte 2.
    std::vector<int> ids;
    bool operator==(const ProductionJob&) const = default;
};

// The job as its file holds it.
std::string FormatJob(const ProductionJob& job);

struct ParsedJob {
    std::optional<ProductionJob> job;
    std::string error;  // "line 4: ..." when the text is not a job this version reads
};
ParsedJob ParseJob(const std::string& text);

// Reads and parses `path`; the error names the file and the OS's reason.
ParsedJob ReadJobFile(const std::filesystem::path& path);
// Writes through a temporary file renamed over `path`; empty, or why not with the OS's reason.
[[nodiscard]] std::string WriteJobFile(const std::filesystem::path& path, const ProductionJob& job);

// The SHA-256 of the job file's bytes as stored: the record names the job a module came from by it.
std::string JobFileSha256(const std::filesystem::path& path, std::string& error);

// The recording folder: `folder` resolved against the job file's folder when it is relative.
std::filesystem::path JobFolderPath(const ProductionJob& job, const std::filesystem::path& jobFile);

// Device-ID rules. "5-20" gives 5 to 20 without the reserved 240; a list file holds one ID a
// line, used in order. Every ID is a whole number 1 to 255 other than 240, taken once.
struct ParsedIds {
    std::vector<int> ids;
    std::string error;
};
ParsedIds ParseIdRange(const std::string& text);
ParsedIds ParseIdList(const std::string& text);  // one a line; blank lines and '#' lines skipped
// The IDs as the file writes them and the operator reads them: runs joined ("5-20", "3,5-9").
std::string IdsText(const std::vector<int>& ids, const char* dash = "-");
// "设备ID已用完（5–20）"
std::string IdsUsedUpText(const std::vector<int>& ids);

// The block with `id` in byte 2 and its sum in byte 0.
ConfigBlock BlockWithDeviceId(ConfigBlock block, int id);

}  // namespace pellrun
