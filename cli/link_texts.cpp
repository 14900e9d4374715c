#include "cli/link_texts.h"

namespace pellrun::cli {

std::string ConnectFailureText(const LinkResult& link) {
    const char* text = link.error == LinkError::NoModule ? "未找到设备" : "打开串口失败";
    return LinkFailureText(text, link);
}

std::string LinkFailureText(const std::string& operatorText, const LinkResult& link) {
    if (link.osMessage.empty()) return operatorText;
    return operatorText + "\n  (" + Describe(link) + ")";
}

}  // namespace pellrun::cli
