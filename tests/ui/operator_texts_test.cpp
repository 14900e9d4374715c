#include "ui/operator_texts.h"

#include <gtest/gtest.h>

namespace pellrun::ui {
namespace {

TEST(OperatorTexts, EachTextCarriesTheKindOfItsBox) {
    struct Case {
        Text text;
        Severity kind;
    };
    const Case cases[] = {
        {Text::DownloadBusy, Severity::Warning},
        {Text::NotConnected, Severity::Warning},
        {Text::NoPort, Severity::Warning},
        {Text::HandshakeFailed, Severity::Warning},
        {Text::OpeningReadFailed, Severity::Warning},
        {Text::SegmentOutOfRange, Severity::Warning},
        {Text::ReadDone, Severity::Information},
        {Text::ResetQuestion, Severity::Information},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KindOf(c.text), c.kind) << TextOf(c.text);
        EXPECT_EQ(KindOfMessage(TextOf(c.text)), c.kind) << TextOf(c.text);
    }
}

TEST(OperatorTexts, MessagesFromElsewhereWarnOnlyForFailuresAndRefusals) {
    struct Case {
        const char* text;
        Severity kind;
    };
    const Case cases[] = {
        {"打开串口失败", Severity::Warning},
        {"未找到设备", Severity::Warning},
        {"设备ID:0xF0 已被系统占用，请换用其他ID", Severity::Warning},
        {"设置完成", Severity::Information},
        {"报表已生成", Severity::Information},
        {"", Severity::Information},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KindOfMessage(c.text), c.kind) << c.text;
}

}  // namespace
}  // namespace pellrun::ui
