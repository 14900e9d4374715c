#include "core/link/link_result.h"

namespace pellrun {

const char* LinkErrorName(LinkError error) {
    switch (error) {
        case LinkError::None:
            return "ok";
        case LinkError::NotOpen:
            return "port not open";
        case LinkError::PortMissing:
            return "port missing";
        case LinkError::PortBusy:
            return "port busy";
        case LinkError::NoPermission:
            return "no permission";
        case LinkError::BadSetting:
            return "line setting refused";
        case LinkError::TimedOut:
            return "timed out";
        case LinkError::Garbled:
            return "garbled answer";
        case LinkError::WriteFailed:
            return "write failed";
        case LinkError::LineLost:
            return "line lost";
        case LinkError::NoModule:
            return "no module answered";
        case LinkError::Stopped:
            return "stopped";
    }
    return "unknown";
}

bool IsOpenFailure(LinkError error) {
    return error == LinkError::PortMissing || error == LinkError::PortBusy ||
           error == LinkError::NoPermission || error == LinkError::BadSetting;
}

std::string Describe(const LinkResult& result) {
    std::string text = LinkErrorName(result.error);
    if (!result.osMessage.empty()) text += ": " + result.osMessage;
    return text;
}

}  // namespace pellrun
