// The window's texts for link outcomes: every operator message about the link is made here.
#pragma once

#include <QString>

#include "core/link/link_result.h"

namespace pellrun::gui {

// Why a connection failed: "打开串口失败" when the port could not be opened, "未找到设备" when
// no module answered.
// An open failure also names the port, the OS's reason and what to do next.
QString ConnectFailureText(const pellrun::LinkResult& link, const QString& portName);

// Why a download pass ended: "打开串口失败" when the port could not be reopened,
// "下载失败，请检查设备连接" when a write did not reach the module. An open failure names the
// system's reason: "打开串口失败：没有那个文件或目录".
QString DownloadFailureText(const pellrun::LinkResult& failure);

}  // namespace pellrun::gui
