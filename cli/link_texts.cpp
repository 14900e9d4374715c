#include "cli/link_texts.h"

namespace pellrun::cli {

std::string ConnectFailureText(const LinkResult& link) {
    return link.error == LinkError::NoModule ? "未找到设备" : "打开串口失败";
}

}  // namespace pellrun::cli
