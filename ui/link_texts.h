// The window's texts for link outcomes: every operator message about the link is made here.
#pragma once

#include <string>

#include "core/link/link_result.h"

namespace pellrun {
struct Connection;
struct IdentifyResult;
}  // namespace pellrun

namespace pellrun::ui {

// Why a connection failed: "未找到设备" when no module answered; when the port could not be
// opened, "打开串口失败" with the port, the OS's reason and what to do next.
std::string ConnectFailureText(const LinkResult& link, const std::string& portName);

// The status line of a connection: "已连接上 COM3 115200", or "尝试连接状态 COM3 115200" when the
// module's answers are not read.
std::string ConnectedStatusText(const Connection& connection);

// What 识别 came to, in a row: "正在播放第 1 段（地址 5）", "识别失败：未找到设备",
// "识别失败：打开串口失败：<原因>", or that the module took the request without an answer.
std::string IdentifyText(const IdentifyResult& result, int recording);

}  // namespace pellrun::ui
