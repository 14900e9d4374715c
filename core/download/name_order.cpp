/*
 * Orders file names without regard to case, by upper-cased UTF-16 code units, and falls back on
 * the raw names when those are equal. Windows does the folding in one system call; elsewhere the
 * UTF-8 name is decoded to code points, turned into UTF-16 and upper-cased unit by unit before
 * comparing.
 */
#include "core/download/name_order.h"

#include <optional>
#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <locale.h>
#include <wctype.h>
#endif

namespace pellrun {

#ifdef _WIN32

bool NameBefore(const std::filesystem::path& a, const std::filesystem::path& b) {
    const std::wstring& x = a.native();
    const std::wstring& y = b.native();
    const int folded = CompareStringOrdinal(x.c_str(), static_cast<int>(x.size()), y.c_str(),
                                            static_cast<int>(y.size()), TRUE);
    if (folded != CSTR_EQUAL) return folded == CSTR_LESS_THAN;
    // Names that differ only in case still get a fixed order: "A.wav" comes before "a.wav".
    return x < y;
}

#else

namespace {

// The code points of a UTF-8 text, or nothing when it is not valid UTF-8 (overlong forms,
// surrogates and values beyond U+10FFFF included).
std::optional<std::u32string> DecodeUtf8(const std::string& text) {
    std::u32string points;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        int length = 0;
        char32_t point = 0;
        if (lead < 0x80) {
            length = 1;
            point = lead;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            point = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            point = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            point = lead & 0x07;
        } else {
            return std::nullopt;
        }
        // A sequence cut off by the end of the text is refused before its missing bytes are read.
        if (i + static_cast<std::size_t>(length) > text.size()) return std::nullopt;
        for (int k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
            if ((next & 0xC0) != 0x80) return std::nullopt;
            // Each following byte adds six bits: C3 A9 gives 0x03, then 0x03 << 6 | 0x29 = 0xE9.
            point = (point << 6) | (next & 0x3F);
        }
        // Two-byte overlong forms need no test here, since the leads C0 and C1 are already
        // refused. E0 80 80 decodes to 0 and is caught as overlong.
        const bool overlong = (length == 3 && point < 0x800) || (length == 4 && point < 0x10000);
        const bool surrogate = point >= 0xD800 && point <= 0xDFFF;
        if (overlong || surrogate || point > 0x10FFFF) return std::nullopt;
        points.push_back(point);
        i += static_cast<std::size_t>(length);
    }
    return points;
}

// One UTF-16 code unit upper-cased by the simple (one-to-one) mapping; units without one, and
// surrogate halves, stay as they are, as in the upper-case table of an NTFS volume.
char16_t UpperCodeUnit(char16_t unit) {
    if (unit < 0x80) {
        return unit >= u'a' && unit <= u'z' ? static_cast<char16_t>(unit - 0x20) : unit;
    }
    if (unit >= 0xD800 && unit <= 0xDFFF) return unit;
    // Created once and kept for the life of the process, so the result does not depend on the
    // locale the program has set. If it cannot be created, only ASCII letters are folded.
    static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    if (utf8 == static_cast<locale_t>(0)) return unit;
    const wint_t upper = towupper_l(static_cast<wint_t>(unit), utf8);
    return upper <= 0xFFFF ? static_cast<char16_t>(upper) : unit;
}

std::u16string UpperUtf16(const std::u32string& points) {
    std::u16string units;
    units.reserve(points.size());
    for (char32_t point : points) {
        if (point < 0x10000) {
            units.push_back(UpperCodeUnit(static_cast<char16_t>(point)));
        } else {
            // U+1F600 leaves 0xF600, whose upper ten bits give D83D and lower ten DE00.
            const char32_t rest = point - 0x10000;
            units.push_back(static_cast<char16_t>(0xD800 + (rest >> 10)));
            units.push_back(static_cast<char16_t>(0xDC00 + (rest & 0x3FF)));
        }
    }
    return units;
}

}  // namespace

bool NameBefore(const std::filesystem::path& a, const std::filesystem::path& b) {
    const std::string& x = a.native();
    const std::string& y = b.native();
    const auto xPoints = DecodeUtf8(x);
    const auto yPoints = DecodeUtf8(y);
    // Valid UTF-8 sorts before anything else, which keeps the order consistent when both kinds are
    // mixed.
    if (xPoints.has_value() != yPoints.has_value()) return xPoints.has_value();
    if (xPoints) {
        const std::u16string xUpper = UpperUtf16(*xPoints);
        const std::u16string yUpper = UpperUtf16(*yPoints);
        // Comparing units rather than code points puts U+1F600 (D83D first) before U+FF01,
        // although its code point is higher.
        if (xUpper != yUpper) return xUpper < yUpper;
    }
    return x < y;
}

#endif

}  // namespace pellrun
