// The terminal's texts for link outcomes: every operator message about the link is made here.
#pragma once

#include <string>

#include "core/link/link_result.h"

namespace pellrun::cli {

// Why a connection failed: "打开串口失败" when the port could not be opened, "未找到设备" when
// no module answered.
std::string ConnectFailureText(const LinkResult& link);

}  // namespace pellrun::cli
