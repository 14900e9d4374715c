// The terminal's words for a download: every module end, failure and exchange line is made here
// from the station's values, and every exit code of a download is decided here.
#pragma once

#include <string>

#include "core/download/station_events.h"

namespace pellrun::cli {

// Why a module failed or stopped, in the operator's words: "下载失败，请检查设备连接 (...)",
// "校验失败：地址 0x00ECF8 处的数据与文件不符（第 2 段，b.wav）", "下载已停止，本模块未完成".
std::string ModuleProblemText(const ModuleEnd& end);

// The final line of a module on one port: "done (verified full, repaired 2 times)",
// "sent, not verified (no answer)", "stopped: …", "failed: …".
std::string ModuleEndLine(const ModuleEnd& end);

// The end of a done module that took a device ID: "完成，设备ID 17".
std::string DeviceIdDoneText(int id);

// The event line of a module's end on several ports: "完成（完整校验）" (with a device ID:
// "完成，设备ID 17（完整校验）"), "失败：原因",
// "已停止，本模块未完成", "已发送，未能校验（无握手，模块无应答）".
std::string ModuleEndEvent(const ModuleEnd& end);

// A port's state in the several-ports view: "等待模块", "正在下载 03-door.wav", "正在校验",
// "正在修复", "请更换模块".
std::string PhaseText(StationPhase phase, const std::string& file);

// The folder changed while a run wrote it: the run stops before the next module.
inline constexpr const char* kFolderChangedText = "录音文件夹已改变，请重新开始下载";

// "检测到新模块", "模块已是本文件夹的内容".
std::string ExchangeText(ExchangeEvent event);

// The progress column: "0%", "37 %", "100%", as the window shows it.
std::string ProgressText(std::uint64_t done, std::uint64_t total);

// How a module's end counts for the command's exit code (0 done; 4 link; 5 difference; 1 file;
// an unverified module is 0 only when the operator chose not to read answers).
int ExitCodeOf(const ModuleEnd& end, bool noHandshakeChosen);

// The worse of two exit codes: 0 < 1 < 3 < 4 < 5 < 128 + signal.
int WorseExitCode(int a, int b);

}  // namespace pellrun::cli
