// The terminal's texts for link outcomes: every operator message about the link is made here.
#pragma once

#include <string>

#include "core/link/link_result.h"

namespace pellrun::cli {

// A try of the handshake that something other than a module answered.
inline constexpr const char* kHandshakeFailedText = "与设备握手失败,请重新连接!";

// Why a connection failed: "打开串口失败" when the port could not be opened, "未找到设备" when
// no module answered.
// An open failure also names the port, the OS's reason and what to do next.
std::string ConnectFailureText(const LinkResult& link, const std::string& portName);

// The operator's text, then on a line of its own what failed and the system's reason:
// "打开串口失败\n  (port missing: No such file or directory)".
std::string LinkFailureText(const std::string& operatorText, const LinkResult& link);

}  // namespace pellrun::cli
