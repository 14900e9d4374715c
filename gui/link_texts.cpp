#include "gui/link_texts.h"

#include "core/config/identify_module.h"
#include "core/link/link_messages.h"
#include "core/link/os_reason_zh.h"

namespace pellrun::gui {

QString ConnectFailureText(const pellrun::LinkResult& link, const QString& portName) {
    if (link.error == pellrun::LinkError::NoModule) return QStringLiteral("未找到设备");
    return QString::fromStdString(pellrun::OpenFailedText(portName.toStdString(), link));
}

QString IdentifyText(const pellrun::IdentifyResult& result, int recording) {
    const QString played = QStringLiteral("第 %1 段（地址 %2）").arg(recording).arg(result.address);
    if (result.Played()) return QStringLiteral("正在播放") + played;
    const pellrun::LinkResult& link = result.link;
    QString text = QStringLiteral("识别失败：");
    if (link.error == pellrun::LinkError::NoModule) return text + QStringLiteral("未找到设备");
    if (link.ok()) {
        // A module set not to answer on the line still plays.
        if (result.play.receivedCount == 0)
            return QStringLiteral("已发送播放") + played + QStringLiteral("，模块未应答");
        return text + QString::fromStdString(pellrun::PlayAnswerMark(result.play));
    }
    text += pellrun::IsOpenFailure(link.error) ? QStringLiteral("打开串口失败")
                                               : QStringLiteral("通信失败");
    if (!link.osMessage.empty())
        text += QStringLiteral("：") +
                QString::fromStdString(pellrun::ChineseOsReasons(link.osMessage));
    return text;
}

}  // namespace pellrun::gui
