/*
 * Checks the whole operator text for a failed open, with one expected string for each of four
 * error kinds, all for the same port name.
 */
#include "core/link/link_messages.h"

#include <gtest/gtest.h>

namespace pellrun {
namespace {

TEST(OpenFailedTextTest, NamesThePortTheReasonAndTheNextStep) {
    struct Case {
        LinkError error;
        const char* os;
        const char* expected;
    };
    // The BadSetting row has no OS reason, so the full-width brackets must go with it; in the
    // other rows the reason stands inside them.
    const Case cases[] = {
        {LinkError::PortMissing, "No such file or directory",
         "打开串口失败\n端口：ttyUSB0\n原因：端口不存在（No such file or directory）\n"
         "请检查USB转485适配器是否插好，或在端口栏中选择、输入其他端口。"},
        {LinkError::PortBusy, "Device or resource busy",
         "打开串口失败\n端口：ttyUSB0\n原因：端口正被其他程序使用（Device or resource busy）\n"
         "请关闭使用该端口的程序后重试。"},
        {LinkError::NoPermission, "Permission denied",
         "打开串口失败\n端口：ttyUSB0\n原因：没有权限打开端口（Permission denied）\n"
         "请把当前用户加入 dialout 组（sudo usermod -aG dialout $USER），重新登录后再试。"},
        {LinkError::BadSetting, "",
         "打开串口失败\n端口：ttyUSB0\n原因：端口不接受串口设置\n请确认所选的是串口设备。"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OpenFailedText("ttyUSB0", LinkResult::Fail(c.error, c.os)), c.expected);
    }
}

}  // namespace
}  // namespace pellrun
