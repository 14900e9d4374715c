// The window's words for a download: every module end, failure and status of the window's
// download and of 多路下载 is made here from the station's values, with the kind of box it needs.
#pragma once

#include <cstdint>
#include <string>

#include "core/download/station_events.h"
#include "ui/operator_texts.h"

namespace pellrun::ui {

// Why a module did not end done: "下载失败，请检查设备连接：<原因>", "校验失败：地址 0x00ECF8
// 处的数据与文件不符（第 2 段，b.wav）", "下载已停止，本模块未完成", "模块设置被破坏", ...
std::string ModuleProblemText(const ModuleEnd& end);
// The box a module's end needs: stops inform, an unverified module warns, failures are errors.
Severity SeverityOf(const ModuleEnd& end);

// How a done module was checked: "完整校验" / "快速校验" / "未校验", with "，修复 N 次".
std::string CheckedText(const ModuleEnd& end);

// The progress column: "0%", "37 %", "100%".
std::string ProgressText(std::uint64_t done, std::uint64_t total);

// The handshake label's text in each phase ("正在握手，等待硬件连接...", "正在校验...", ...).
std::string PhaseLabelText(StationPhase phase);

// A socket of 多路下载: "等待模块", "正在下载 03-door.wav", "正在校验", "请更换模块", ...
std::string SocketStateText(StationPhase phase, const std::string& file);
// "检测到新模块", "模块已是本文件夹的内容".
std::string ExchangeText(ExchangeEvent event);
// A socket's end: "完成（完整校验）", "失败：…", "已停止".
std::string SocketEndText(const ModuleEnd& end);

// "打开串口失败：<原因>" or "下载失败，请检查设备连接：<原因>".
std::string PortFailureText(const LinkResult& failure);

}  // namespace pellrun::ui
