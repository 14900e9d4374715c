#include "core/download/device_id_source.h"

namespace pellrun {

ConfigFrame FrameWithDeviceId(ConfigFrame frame, int id) {
    constexpr std::size_t kBlockStart = 8;  // frame byte 8 + k is block byte k
    frame[kBlockStart + 2] = static_cast<std::uint8_t>(id);
    unsigned sum = 0;
    for (std::size_t k = 1; k < 16; ++k)
        sum += frame[kBlockStart + k];
    frame[kBlockStart] = static_cast<std::uint8_t>(sum);
    return frame;
}

}  // namespace pellrun
