/*
 * Checks that sorting file names with NameBefore gives the order in which an NTFS folder returns
 * them. Each case lists its names in the expected order, rearranges them, sorts them and compares.
 * Names travel as byte strings and become paths just before each comparison.
 */
#include "core/download/name_order.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace pellrun {
namespace {

using ::testing::ElementsAreArray;

// A name as the folder gives it: UTF-8 text, or (POSIX) the very bytes.
std::filesystem::path Name(const std::string& bytes) {
#ifdef _WIN32
    // A path built from char8_t is decoded as UTF-8; a plain std::string would be read in the
    // active code page and garble the Chinese names.
    return std::filesystem::path(std::u8string(bytes.begin(), bytes.end()));
#else
    return std::filesystem::path(bytes);
#endif
}

std::vector<std::string> Sorted(std::vector<std::string> names) {
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return NameBefore(Name(a), Name(b));
    });
    return names;
}

struct OrderCase {
    const char* what;
    std::vector<std::string> expected;  // in the order an NTFS folder returns them
};

class NameOrderTest : public ::testing::TestWithParam<OrderCase> {};

TEST_P(NameOrderTest, SortsAsAnNtfsFolderReturnsNames) {
    const OrderCase& c = GetParam();
    std::vector<std::string> shuffled(c.expected.rbegin(), c.expected.rend());
    // Three names a, b, c go in as b, a, c.
    std::rotate(shuffled.begin(), shuffled.begin() + 1, shuffled.end());
    EXPECT_THAT(Sorted(shuffled), ElementsAreArray(c.expected)) << c.what;
    for (std::size_t i = 0; i < c.expected.size(); ++i) {
        // std::sort needs a strict order, so no name may come before itself.
        EXPECT_FALSE(NameBefore(Name(c.expected[i]), Name(c.expected[i]))) << c.expected[i];
    }
}

// Without numeric order 10.wav precedes 2.wav, as '1' is below '2', and 1.wav precedes 10.wav, as
// '.' (0x2E) is below '0' (0x30).
INSTANTIATE_TEST_SUITE_P(
    Cases, NameOrderTest,
    ::testing::Values(
        // Upper-casing puts "_" (0x5F) after every letter, where lower-casing puts it before.
        OrderCase{"underscore", {"ab.wav", "a_b.wav"}},
        OrderCase{"underscore in a word", {"doorbell.wav", "door_open.wav"}},
        OrderCase{"bracket between Z and _", {"az.wav", "a[.wav", "a_.wav", "a~.wav"}},
        OrderCase{"digits before letters, no numeric order", {"1.wav", "10.wav", "2.wav", "a.wav"}},
        OrderCase{"tilde last of ASCII", {"a.wav", "z.wav", "~a.wav"}},
        OrderCase{"ASCII before Chinese", {"b.wav", "z.wav", "欢迎.wav", "谢谢.wav"}},
        OrderCase{"Chinese by UTF-16 code unit", {"一.wav", "七.wav", "三.wav", "九.wav"}},
        OrderCase{"mixed case", {"Alpha.wav", "beta.WAV", "GAMMA.wav"}},
        OrderCase{"equal but for case: exact name breaks the tie",
                  {"ABC.wav", "AbC.wav", "abc.wav"}},
        OrderCase{"accented letters fold", {"zz.wav", "É1.wav", "é2.wav"}}));

#ifndef _WIN32
TEST(NameOrder, NamesThatAreNotUtf8ComeLastByTheirBytes) {
    // 0xB6 and 0xFF cannot begin a UTF-8 character, and 0xC4 cannot be followed by 0xE3.
    const std::vector<std::string> expected = {"z.wav", "\xB6\xD4.wav", "\xC4\xE3\xBA\xC3.wav",
                                               "\xFF.wav"};
    EXPECT_THAT(Sorted({"\xFF.wav", "\xC4\xE3\xBA\xC3.wav", "z.wav", "\xB6\xD4.wav"}),
                ElementsAreArray(expected));
}
#endif

}  // namespace
}  // namespace pellrun
