#include "gui/link_texts.h"

#include "core/download/download_front.h"
#include "core/link/link_messages.h"
#include "gui/message_box.h"

namespace pellrun::gui {

QString ConnectFailureText(const pellrun::LinkResult& link, const QString& portName) {
    if (link.error == pellrun::LinkError::NoModule) return QStringLiteral("未找到设备");
    return QString::fromStdString(pellrun::OpenFailedText(portName.toStdString(), link));
}

QString DownloadFailureText(const pellrun::LinkResult& failure) {
    QString text = QString::fromUtf8(pellrun::DownloadFailureText(failure));
    if (pellrun::IsOpenFailure(failure.error) && !failure.osMessage.empty())
        text +=
            QStringLiteral("：") + WithChineseOsReasons(QString::fromStdString(failure.osMessage));
    return text;
}

}  // namespace pellrun::gui
