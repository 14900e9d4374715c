// `download --job`: the job read and its folder checked before any frame, and where its device
// IDs are taken from.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/cli_options.h"
#include "core/download/device_id_source.h"
#include "core/download/folder_listing.h"
#include "core/job/job_run.h"

namespace pellrun::cli {

using JobForDownload = LoadedJob;

// The job at `path` with its folder as pinned; none, with the refusal printed and `exitCode`
// set, when it cannot be read (2) or its folder no longer matches (3).
std::optional<JobForDownload> LoadJobForDownload(const std::string& path, int& exitCode);

// The job's IDs from the production record; `ports` name the stations. None, with the reason
// printed, when the record cannot be opened.
std::unique_ptr<DeviceIdSource> OpenJobIds(const CliOptions& shared, const JobForDownload& job,
                                           const std::vector<std::string>& ports);

}  // namespace pellrun::cli
