#include "cli/link_texts.h"

#include "core/link/link_messages.h"

namespace pellrun::cli {

std::string ConnectFailureText(const LinkResult& link, const std::string& portName) {
    return link.error == LinkError::NoModule ? "未找到设备" : OpenFailedText(portName, link);
}

}  // namespace pellrun::cli
