#include "gui/link_texts.h"

#include "core/link/link_messages.h"

namespace pellrun::gui {

QString ConnectFailureText(const pellrun::LinkResult& link, const QString& portName) {
    if (link.error == pellrun::LinkError::NoModule) return QStringLiteral("未找到设备");
    return QString::fromStdString(pellrun::OpenFailedText(portName.toStdString(), link));
}


}  // namespace pellrun::gui
