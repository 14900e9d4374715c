// The configuration write frame of the last completed device-settings write, kept for the
// download's preparation step, which restores the block after erasing sector 0.
// All zero at start: no configuration is held.
#pragma once

#include <array>
#include <cstdint>

namespace pellrun {

using ConfigFrame = std::array<std::uint8_t, 24>;

ConfigFrame LastConfigFrame();
void SetLastConfigFrame(const ConfigFrame& frame);
void ClearLastConfigFrame();
// True once a frame is held (the frame is not all zero).
bool HoldsLastConfigFrame();

}  // namespace pellrun
