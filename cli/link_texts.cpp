/*
 * Words failed links for the operator: NoModule gets its own text, any other error the
 * open-failure text.
 */
#include "cli/link_texts.h"

#include "core/link/link_messages.h"

namespace pellrun::cli {

std::string ConnectFailureText(const LinkResult& link, const std::string& portName) {
    if (link.error == LinkError::NoModule) return LinkFailureText("未找到设备", link);
    return OpenFailedText(portName, link);
}

std::string LinkFailureText(const std::string& operatorText, const LinkResult& link) {
    // No system reason, no second line.
    if (link.osMessage.empty()) return operatorText;
    return operatorText + "\n  (" + Describe(link) + ")";
}

}  // namespace pellrun::cli
