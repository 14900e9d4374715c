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
        EXPECT_EQ(NoticeOf(c.text).severity, c.kind) << TextOf(c.text);
        EXPECT_EQ(NoticeOf(c.text).text, TextOf(c.text));
    }
}

}  // namespace
}  // namespace pellrun::ui
