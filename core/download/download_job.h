// What a download writes and where: the folder's files, the port, and how each module is checked;
// and the checks that refuse a job before its first frame.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/download/folder_listing.h"
#include "core/download/layout_plan.h"
#include "core/download/run_content.h"
#include "core/download/verify_mode.h"

namespace pellrun {

// The configuration write frame of a device-settings write: the download's preparation erases
// sector 0 and sends it again, so the module keeps that configuration.
using ConfigFrame = std::array<std::uint8_t, 24>;

struct DownloadJob {
    std::string portPath;
    int baud = 115200;
    bool noHandshake = false;
    std::filesystem::path folder;
    std::vector<ListedFile> files;  // taken when the folder was opened; the worker reads no widget
    // The files' content as the run read it (ReadRunContent), shared by every port of the run and
    // by its record; none: the station reads it when it starts.
    RunContent content;
    bool skipRefused = false;  // the operator accepted leaving the numbers of refused rows empty
    VerifyMode verify = VerifyMode::Full;  // how each module is read back
    // Restored into sector 0 before the table; none leaves sector 0 as the module has it.
    std::optional<ConfigFrame> configFrame;
};

// The checks before the first frame: the plan of the files and why it may not be written (with
// the operator text), so a front can refuse or ask before it starts a station.
struct DownloadPreflight {
    LayoutPlan plan;
    PlanRefusal refusal = PlanRefusal::None;
    std::string text;
};
DownloadPreflight PreflightDownload(const std::vector<ListedFile>& files, bool skipRefused);

}  // namespace pellrun
