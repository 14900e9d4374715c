#include "core/record/image_digest.h"

#include "core/download/flash_image.h"
#include "core/download/folder_listing.h"
#include "core/record/sha256.h"

namespace pellrun {

std::string ImageSha256(const LayoutPlan& plan, std::string& error) {
    const FlashImage image = BuildFlashImage(plan);
    if (!image.ok()) {
        error = image.FileAndReason();
        return {};
    }
    return Sha256Hex(image.bytes.data(), image.bytes.size());
}

std::string ImageSha256(const std::filesystem::path& folder, std::string& error) {
    return ImageSha256(PlanLayout(ScanFolder(folder)), error);
}

}  // namespace pellrun
