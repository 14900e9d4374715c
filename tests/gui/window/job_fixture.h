// A production job for window tests: the folder of recordings pinned, 115200 BPS, relay 可控,
// device IDs 5 to 20, quick verification.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/config/dialog_mapping.h"
#include "core/job/job_folder.h"
#include "core/job/production_job.h"

namespace pellrun::testing {

inline pellrun::ProductionJob WriteTestJob(const std::filesystem::path& folder,
                                           const std::filesystem::path& file) {
    const pellrun::FolderPin pin = pellrun::PinFolder(folder);
    EXPECT_TRUE(pin.ok()) << pin.error;
    pellrun::ProductionJob job;
    job.name = "门铃 A";
    job.folder = folder.string();
    job.files = pin.files;
    job.imageSha256 = pin.imageSha256;
    job.verify = pellrun::VerifyMode::Quick;
    job.ids = pellrun::ParseIdRange("5-20").ids;
    pellrun::DeviceSettingsPositions positions;
    positions.rate = pellrun::kRateCount - 1;
    positions.relayMode = 1;
    job.block = pellrun::DeviceSettingsBlock(positions, 5);
    EXPECT_EQ(pellrun::WriteJobFile(file, job), "");
    return job;
}

}  // namespace pellrun::testing
