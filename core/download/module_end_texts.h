// The operator's words for a module's end and a station's state, shared by the terminal and the
// windows: what failed and what to check, how a done module was checked, what a socket is doing.
#pragma once

#include <cstdint>
#include <string>

#include "core/download/station_events.h"

namespace pellrun {

// Why a module did not end done: "下载失败，请检查设备连接：<原因>", "校验失败：地址 0x00ECF8
// 处的数据与文件不符（第 2 段，b.wav）", "下载已停止，本模块未完成", "模块设置被破坏", ...
// The OS's reasons are in Chinese where they are known.
std::string ModuleProblemText(const ModuleEnd& end);

// "打开串口失败：<原因>" or "下载失败，请检查设备连接：<原因>".
std::string PortFailureText(const LinkResult& failure);

// How a done module was checked: "完整校验" / "快速校验" / "未校验", with "，修复 N 次".
std::string CheckedText(const ModuleEnd& end);

// The end of a done module that took a device ID: "完成，设备ID 17".
std::string DeviceIdDoneText(int id);

// A module's end in a line: "完成（完整校验）" (with a device ID: "完成，设备ID 17（完整校验）"),
// "失败：<原因>" (with "（已擦除文件表）" when the table was erased), "已停止，本模块未完成",
// "已发送，未能校验（无握手，模块无应答）".
std::string ModuleEndText(const ModuleEnd& end);

// What a station is doing: "等待模块", "正在下载 03-door.wav", "正在校验", "正在修复",
// "正在复查", "请更换模块".
std::string StationStateText(StationPhase phase, const std::string& file);

// "检测到新模块", "模块已是本文件夹的内容".
std::string ExchangeText(ExchangeEvent event);

// The progress column: "0%", "37 %", "100%".
std::string ProgressText(std::uint64_t done, std::uint64_t total);

// The folder changed while a run wrote it: the run stops before the next module.
inline constexpr const char* kFolderChangedText = "录音文件夹已改变，请重新开始下载";

}  // namespace pellrun
