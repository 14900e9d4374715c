// The JSON string escaper every JSON output shares: whatever the bytes, the result is one valid
// JSON string that reads back as the text (bytes that are not UTF-8 as U+FFFD).
#include <gtest/gtest.h>

#include "core/format/json_string.h"
#include "tests/support/json_value.h"

namespace pellrun {
namespace {

TEST(JsonString, EscapesWhatJsonNeedsAndKeepsUtf8) {
    const struct {
        const char* name;
        std::string text;
        std::string json;
        std::string readBack;  // what a JSON reader gets back
    } cases[] = {
        {"plain", "a.wav", "\"a.wav\"", "a.wav"},
        {"quote and backslash", "say \"hi\"\\", "\"say \\\"hi\\\"\\\\\"", "say \"hi\"\\"},
        {"control characters", std::string("a\nb\t\x01\0c", 7),
         "\"a\\u000ab\\u0009\\u0001\\u0000c\"", std::string("a\nb\t\x01\0c", 7)},
        {"Chinese and a 4-byte sign", "语音\xF0\x9F\x94\x8A", "\"语音\xF0\x9F\x94\x8A\"",
         "语音\xF0\x9F\x94\x8A"},
        {"a byte that is not UTF-8", "b\xFF.wav", "\"b\\ufffd.wav\"", "b\xEF\xBF\xBD.wav"},
        {"a stray continuation byte", "\x80x", "\"\\ufffdx\"", "\xEF\xBF\xBDx"},
        {"an overlong slash", "\xC0\xAF", "\"\\ufffd\\ufffd\"", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"a surrogate", "\xED\xA0\x80", "\"\\ufffd\\ufffd\\ufffd\"",
         "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"a sequence cut at the end", "ok\xE8\xAF", "\"ok\\ufffd\\ufffd\"",
         "ok\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", "\"\\ufffd\\ufffd\\ufffd\\ufffd\"",
         "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string json = JsonString(c.text);
        EXPECT_EQ(json, c.json);
        const auto parsed = testing::ParseJson(json);
        ASSERT_TRUE(parsed);
        EXPECT_EQ(parsed->text, c.readBack);
    }
}

}  // namespace
}  // namespace pellrun
