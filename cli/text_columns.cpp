#include "cli/text_columns.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iterator>

namespace pellrun::cli {

namespace {

struct Range {
    char32_t first, last;
};

// East Asian Wide and Fullwidth blocks (Hangul, CJK, kana, fullwidth forms, common emoji).
constexpr Range kWide[] = {
    {0x1100, 0x115F},   {0x231A, 0x231B},   {0x2329, 0x232A},   {0x2E80, 0x303E},
    {0x3041, 0x33FF},   {0x3400, 0x4DBF},   {0x4E00, 0x9FFF},   {0xA000, 0xA4CF},
    {0xA960, 0xA97F},   {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},   {0xFE10, 0xFE19},
    {0xFE30, 0xFE6F},   {0xFF00, 0xFF60},   {0xFFE0, 0xFFE6},   {0x1F300, 0x1F64F},
    {0x1F900, 0x1F9FF}, {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD},
};

// Marks drawn over the character before them, and invisible joiners and selectors.
constexpr Range kZeroWidth[] = {
    {0x0300, 0x036F}, {0x200B, 0x200F}, {0x20D0, 0x20FF}, {0x3099, 0x309A}, {0xFE00, 0xFE0F},
};

template <std::size_t N>
bool InRanges(const Range (&ranges)[N], char32_t c) {
    return std::any_of(std::begin(ranges), std::end(ranges),
                       [c](const Range& r) { return c >= r.first && c <= r.last; });
}

int CodePointWidth(char32_t c) {
    // Zero width is tested first because the tables overlap: U+3099 and U+309A also lie inside the
    // wide block 3041 to 33FF.
    if (InRanges(kZeroWidth, c)) return 0;
    return InRanges(kWide, c) ? 2 : 1;
}

// The length of the UTF-8 sequence that starts with `lead`, or 0 when it cannot start one.
int SequenceLength(std::uint8_t lead) {
    if (lead < 0x80) return 1;
    // C0 and C1 are left out, as they could only start overlong forms of ASCII.
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

// The code point at `at`, and its byte count; `valid` false for a byte that starts none.
struct Decoded {
    char32_t c = 0;
    std::size_t length = 1;
    bool valid = false;
};

Decoded DecodeAt(std::string_view utf8, std::size_t at) {
    const auto lead = static_cast<std::uint8_t>(utf8[at]);
    const int length = SequenceLength(lead);
    char32_t c = length == 1 ? lead : lead & (0x7F >> length);
    bool valid = length > 0 && at + static_cast<std::size_t>(length) <= utf8.size();
    for (int k = 1; valid && k < length; ++k) {
        const auto next = static_cast<std::uint8_t>(utf8[at + static_cast<std::size_t>(k)]);
        valid = (next & 0xC0) == 0x80;
        c = (c << 6) | (next & 0x3F);
    }
    if (!valid) return {};
    return {c, static_cast<std::size_t>(length), true};
}

// C0 controls, DEL and C1 controls: a terminal obeys them (moves, clears, retitles) instead of
// showing them.
bool IsControl(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

}  // namespace

int DisplayWidth(std::string_view utf8) {
    int columns = 0;
    for (std::size_t i = 0; i < utf8.size();) {
        const Decoded decoded = DecodeAt(utf8, i);
        columns += decoded.valid ? CodePointWidth(decoded.c) : 1;
        i += decoded.length;
    }
    return columns;
}

std::string TerminalSafe(std::string_view text) {
    std::string shown;
    shown.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const Decoded decoded = DecodeAt(text, i);
        if (decoded.valid && !IsControl(decoded.c)) {
            shown.append(text.substr(i, decoded.length));
        } else {
            for (std::size_t k = 0; k < decoded.length; ++k) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\x%02X",
                              static_cast<unsigned>(static_cast<std::uint8_t>(text[i + k])));
                shown += escaped;
            }
        }
        i += decoded.length;
    }
    return shown;
}

std::string PadToWidth(std::string_view utf8, int columns) {
    std::string padded(utf8);
    // The clamp keeps a negative difference from becoming a huge unsigned count. "中文" padded to 10
    // gets 6 spaces, as it shows 4 columns.
    padded.append(static_cast<std::size_t>(std::max(0, columns - DisplayWidth(utf8))), ' ');
    return padded;
}

}  // namespace pellrun::cli
