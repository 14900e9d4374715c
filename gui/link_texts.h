// The window's texts for link outcomes: every operator message about the link is made here.
#pragma once

#include <QString>

#include "core/link/link_result.h"

namespace pellrun {
struct IdentifyResult;
}

namespace pellrun::gui {

// Why a connection failed: "打开串口失败" when the port could not be opened, "未找到设备" when
// no module answered.
// An open failure also names the port, the OS's reason and what to do next.
QString ConnectFailureText(const pellrun::LinkResult& link, const QString& portName);

// What 识别 came to, in a row: "正在播放第 1 段（地址 5）", "识别失败：未找到设备",
// "识别失败：打开串口失败：<原因>", or that the module took the request without an answer.
QString IdentifyText(const pellrun::IdentifyResult& result, int recording);

}  // namespace pellrun::gui
