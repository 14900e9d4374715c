#include "gui/link_texts.h"

namespace pellrun::gui {

QString ConnectFailureText(const pellrun::LinkResult& link) {
    return link.error == pellrun::LinkError::NoModule ? QStringLiteral("未找到设备")
                                                      : QStringLiteral("打开串口失败");
}

}  // namespace pellrun::gui
