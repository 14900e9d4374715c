#include "gui/link_texts.h"

#include "core/download/download_front.h"

namespace pellrun::gui {

QString ConnectFailureText(const pellrun::LinkResult& link) {
    return link.error == pellrun::LinkError::NoModule ? QStringLiteral("未找到设备")
                                                      : QStringLiteral("打开串口失败");
}

QString DownloadFailureText(const pellrun::LinkResult& failure) {
    return QString::fromUtf8(pellrun::DownloadFailureText(failure));
}

}  // namespace pellrun::gui
