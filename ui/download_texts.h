// The window's words for a download: every module end, failure and status of the window's
// download and of 多路下载 is made here from the station's values, with the kind of box it needs.
#pragma once

#include <cstdint>
#include <string>

#include "core/download/module_end_texts.h"
#include "core/download/station_events.h"
#include "ui/operator_texts.h"

namespace pellrun::ui {

// The box a module's end needs: stops inform, an unverified module warns, failures are errors.
Severity SeverityOf(const ModuleEnd& end);

// The handshake label's text in each phase ("正在握手，等待硬件连接...", "正在校验...", ...).
std::string PhaseLabelText(StationPhase phase);

// A socket's end: "完成（完整校验）", "完成，设备ID 17（快速校验）", "失败：…", "已停止".
std::string SocketEndText(const ModuleEnd& end);

// The words the terminal shares with the windows.
using pellrun::CheckedText;
using pellrun::ExchangeText;
using pellrun::ModuleProblemText;
using pellrun::PortFailureText;
using pellrun::ProgressText;
using pellrun::StationStateText;

}  // namespace pellrun::ui
