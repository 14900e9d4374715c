// Text the record stores is always UTF-8 a server accepts, whatever bytes a name came in.
#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "core/record/record_text.h"

namespace pellrun::testing {
namespace {

struct TextCase {
    const char* name;
    std::string in;
    std::string out;  // in the C locale, where nothing but UTF-8 is read
};

TEST(RecordText, AnythingThatIsNotUtf8BecomesReplacementCharacters) {
    const std::string r = "\xEF\xBF\xBD";
    const TextCase cases[] = {
        {"ASCII", "B-7", "B-7"},
        {"Chinese in UTF-8", "/srv/语音", "/srv/语音"},
        {"four-byte character", "\xF0\x9F\x8E\xB5", "\xF0\x9F\x8E\xB5"},
        {"GBK folder name 语音", "/srv/\xD3\xEF\xD2\xF4", "/srv/" + r + r + r + r},
        {"stray byte in a name", std::string("王\xFF") + "工", "王" + r + "工"},
        {"character cut at the end", "ab\xE8\xAF", "ab" + r + r},
        {"NUL", std::string("a\0b", 3), "a" + r + "b"},
        {"overlong slash", "\xC0\xAF", r + r},
        {"surrogate", "\xED\xA0\x80", r + r + r},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", r + r + r + r},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RecordText(c.in), c.out);
        EXPECT_TRUE(IsRecordText(RecordText(c.in)));
        EXPECT_EQ(IsRecordText(c.in), c.in == c.out);
    }
}

// Where the system's encoding is GBK, a GBK name is read as the operator sees it.
TEST(RecordText, TextInTheSystemsEncodingIsConverted) {
    const char* before = std::setlocale(LC_CTYPE, nullptr);
    const std::string saved = before != nullptr ? before : "C";
    if (std::setlocale(LC_CTYPE, "zh_CN.GBK") == nullptr &&
        std::setlocale(LC_CTYPE, "zh_CN.gbk") == nullptr)
        GTEST_SKIP() << "no zh_CN.GBK locale here";
    const std::string converted = RecordText("/srv/\xD3\xEF\xD2\xF4");
    std::setlocale(LC_CTYPE, saved.c_str());
    EXPECT_EQ(converted, "/srv/语音");
}

}  // namespace
}  // namespace pellrun::testing
