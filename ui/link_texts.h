// The window's texts for link outcomes: every operator message about the link is made here.
#pragma once

#include <string>

#include "core/link/link_result.h"

namespace pellrun {
struct Connection;
struct IdentifyResult;
}  // namespace pellrun

namespace pellrun::ui {

// No module answered on an open port: what to check, not only that none was found.
inline constexpr const char* kNoModuleText =
    "未找到设备：请检查串口是否选对、接线是否牢靠、模块是否上电；"
    "线路较长或干扰较大时请勾选“低速”，模块设为不应答时请勾选“无握手”";

// Why a connection failed: kNoModuleText when no module answered; when the port could not be
// opened, "打开串口失败" with the port, the OS's reason and what to do next.
std::string ConnectFailureText(const LinkResult& link, const std::string& portName);

// The status line of a connection: "已连接上 COM3 115200", or "尝试连接状态 COM3 115200" when the
// module's answers are not read.
std::string ConnectedStatusText(const Connection& connection);

// What 识别 came to, in a row: "正在播放第 1 段（地址 5）", "识别失败：未找到设备",
// "识别失败：打开串口失败：<原因>", or that the module took the request without an answer.
std::string IdentifyText(const IdentifyResult& result, int recording);

}  // namespace pellrun::ui
