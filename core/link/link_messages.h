// What the operator reads when the link fails: the message, the port, the OS's reason and what to
// do next, in one place for the window and the command line.
#pragma once

#include <string>

#include "core/link/link_result.h"

namespace pellrun {

// "打开串口失败" followed by the port's name, the reason (with the OS's own words) and the next
// step; on Linux, a port refused for want of permission names the dialout group.
std::string OpenFailedText(const std::string& portName, const LinkResult& result);

}  // namespace pellrun
