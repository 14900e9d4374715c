// The image_sha256 of a job: the SHA-256 of exactly the 8 MiB image `pellrun-cli image FOLDER`
// writes for it. Worked out once per job, before the first module.
#pragma once

#include <filesystem>
#include <string>

#include "core/download/layout_plan.h"

namespace pellrun {

// Empty with `error` when the image cannot be built (a file cannot be read, the plan does not fit).
std::string ImageSha256(const LayoutPlan& plan, std::string& error);
// The same for a folder as a download lists it.
std::string ImageSha256(const std::filesystem::path& folder, std::string& error);

}  // namespace pellrun
