#include "ui/link_texts.h"

#include "core/config/identify_module.h"
#include "core/link/connection.h"
#include "core/link/link_messages.h"
#include "core/link/os_reason_zh.h"

namespace pellrun::ui {

std::string ConnectFailureText(const LinkResult& link, const std::string& portName) {
    if (link.error == LinkError::NoModule) return kNoModuleText;
    return OpenFailedText(portName, link);
}

std::string ConnectedStatusText(const Connection& connection) {
    return (connection.noHandshake ? "尝试连接状态 " : "已连接上 ") + connection.portName + " " +
           std::to_string(connection.baud);
}

std::string IdentifyText(const IdentifyResult& result, int recording) {
    const std::string played =
        "第 " + std::to_string(recording) + " 段（地址 " + std::to_string(result.address) + "）";
    if (result.Played()) return "正在播放" + played;
    const LinkResult& link = result.link;
    std::string text = "识别失败：";
    if (link.error == LinkError::NoModule) return text + "未找到设备";
    if (link.ok()) {
        // A module set not to answer on the line still plays.
        if (result.play.receivedCount == 0) return "已发送播放" + played + "，模块未应答";
        return text + PlayAnswerMark(result.play);
    }
    text += IsOpenFailure(link.error) ? "打开串口失败" : "通信失败";
    if (!link.osMessage.empty()) text += "：" + ChineseOsReasons(link.osMessage);
    return text;
}

}  // namespace pellrun::ui
