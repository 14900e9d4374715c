// The OS's reasons in Chinese: the system's own texts are found inside operator texts and
// replaced; nothing else changes.
#include "core/link/os_reason_zh.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace pellrun {
namespace {

TEST(OsReasonZh, CommonValuesAreChinese) {
    for (int number : {EACCES, ENOENT, EBUSY, EIO, ENOSPC, EROFS, ENODEV, ENXIO, EPERM}) {
        const std::string text = ChineseErrnoText(number);
        ASSERT_FALSE(text.empty()) << number;
        EXPECT_NE(static_cast<unsigned char>(text[0]) & 0x80, 0) << number << ": " << text;
    }
}

TEST(OsReasonZh, ReasonsInsideATextAreReplaced) {
    const struct {
        std::string text;
        std::string expected;
    } cases[] = {
        {std::string("a.wav：") + std::strerror(EACCES), "a.wav：" + ChineseErrnoText(EACCES)},
        // "No such device or address" is not taken for "No such device" followed by more.
        {std::string("（") + std::strerror(ENXIO) + "）", "（" + ChineseErrnoText(ENXIO) + "）"},
        {std::strerror(ENODEV), ChineseErrnoText(ENODEV)},
        {"打开串口失败", "打开串口失败"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ChineseOsReasons(c.text), c.expected) << c.text;
}

}  // namespace
}  // namespace pellrun
