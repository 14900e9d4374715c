/*
 * Builds the operator's text for a port that failed to open: the error code picks a reason and a
 * next step, and the OS's own words go between them in brackets when there are any.
 */
#include "core/link/link_messages.h"

namespace pellrun {

namespace {

// Both pointers refer to string literals, so a returned copy stays valid.
struct Advice {
    const char* reason;
    const char* nextStep;
};

Advice AdviceFor(LinkError error) {
    switch (error) {
        case LinkError::PortMissing:
            return {"端口不存在", "请检查USB转485适配器是否插好，或在端口栏中选择、输入其他端口。"};
        case LinkError::PortBusy:
            return {"端口正被其他程序使用", "请关闭使用该端口的程序后重试。"};
        case LinkError::NoPermission:
#ifdef _WIN32
            return {"没有权限打开端口", "请以有权限的用户运行本程序。"};
#else
            return {"没有权限打开端口",
                    "请把当前用户加入 dialout 组（sudo usermod -aG dialout $USER），"
                    "重新登录后再试。"};
#endif
        case LinkError::BadSetting:
            return {"端口不接受串口设置", "请确认所选的是串口设备。"};
        // Codes without their own case, such as TimedOut, get general advice, so neither pointer
        // is ever null.
        default:
            return {"端口打开失败", "请检查端口后重试。"};
    }
}

}  // namespace

std::string OpenFailedText(const std::string& portName, const LinkResult& result) {
    const Advice advice = AdviceFor(result.error);
    std::string text = "打开串口失败\n端口：" + portName + "\n原因：" + advice.reason;
    if (!result.osMessage.empty()) text += "（" + result.osMessage + "）";
    return text + "\n" + advice.nextStep;
}

}  // namespace pellrun
