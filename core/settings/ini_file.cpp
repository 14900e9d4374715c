/*
 * Reads and writes single entries of a profile file, as text or as 32-bit numbers. CIniFile keeps
 * only the path and caches nothing, so each access goes to ReadProfileString or
 * WriteProfileString. GetInt goes through GetString and ParseUnsigned32, WriteInt through
 * IntToText and WriteString. A negative number survives the round trip when both use the same
 * radix: radix 2, 8 and 16 store its 32-bit pattern, and decimal stores a minus sign that is
 * applied modulo 2^32.
 */
#include "core/settings/ini_file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>

#include "core/settings/private_profile.h"

namespace pellrun {
namespace {

// Bytes of `text` that fit into `limit` bytes without cutting a UTF-8 sequence.
std::size_t WholeCharacterPrefix(const std::string& text, std::size_t limit) {
    if (text.size() <= limit) {
        return text.size();
    }
    // text[end] is the first byte left out. While it is a continuation byte, its character would
    // be cut, so the end moves back to that character's first byte. With "aé" and a limit of 2,
    // text[2] is the second byte of é, so the result is 1 and only "a" is kept.
    std::size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
        --end;
    }
    return end;
}

int DigitValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'z') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'Z') {
        return c - 'A' + 10;
    }
    // Larger than 35, the value of z, so a character that is no digit ends the loop in
    // ParseUnsigned32.
    return 99;
}

}  // namespace

CIniFile::CIniFile(const char* path) {
    SetPath(path);
}

void CIniFile::SetPath(const char* path) {
    if (path == nullptr) {
        path_.clear();
        return;
    }
    path_ = path;
}

std::string CIniFile::GetStringAlloc(const char* section, const char* key,
                                     const char* defaultValue) const {
    const std::string fallback = defaultValue != nullptr ? defaultValue : "";
    if (section == nullptr || key == nullptr) {
        return fallback;
    }
    return ReadProfileString(path_, section, key).value_or(fallback);
}

std::size_t CIniFile::GetString(const char* section, const char* key, char* out, std::size_t size,
                                const char* defaultValue) const {
    const std::string value = GetStringAlloc(section, key, defaultValue);
    if (out == nullptr) {
        return value.size();
    }
    // There is no room even for the terminator, so `out` is left untouched.
    if (size == 0) {
        return 0;
    }
    const std::size_t count = WholeCharacterPrefix(value, size - 1);
    std::memcpy(out, value.data(), count);
    out[count] = '\0';
    return count;
}

bool CIniFile::WriteString(const char* section, const char* key, const char* value) const {
    if (section == nullptr || key == nullptr) {
        return false;
    }
    return WriteProfileString(path_, section, key, value != nullptr ? value : "").ok;
}

std::int32_t CIniFile::GetInt(const char* section, const char* key, std::int32_t defaultValue,
                              int radix) const {
    char text[65] = {};
    // The null default makes a missing entry look like an empty one, so both give `defaultValue`.
    // Text without digits, such as "abc", is not empty and gives 0. Up to 63 bytes are kept,
    // enough for 32 binary digits.
    GetString(section, key, text, 64, nullptr);
    if (text[0] == '\0') {
        return defaultValue;
    }
    return static_cast<std::int32_t>(ParseUnsigned32(text, NormalizeRadix(radix)));
}

bool CIniFile::WriteInt(const char* section, const char* key, std::int32_t value, int radix) const {
    char text[65] = {};
    IntToText(value, text, radix);
    return WriteString(section, key, text);
}

int NormalizeRadix(int radix) {
    return radix == 2 || radix == 8 || radix == 16 ? radix : 10;
}

void IntToText(std::int32_t value, char* buffer, int radix) {
    const auto bits = static_cast<std::uint32_t>(value);
    switch (radix) {
        case 2:
            // As with "%o" and "%X", the bit pattern is written: -1 becomes 32 ones.
            BinaryText(bits, buffer, 64);
            break;
        case 8:
            std::snprintf(buffer, 65, "%o", bits);
            break;
        case 16:
            std::snprintf(buffer, 65, "%X", bits);
            break;
        default:
            std::snprintf(buffer, 65, "%d", value);
            break;
    }
}

void BinaryText(std::uint32_t value, char* buffer, int maxDigits) {
    if (maxDigits <= 0) {
        return;
    }
    int count = 0;
    // Digits come out lowest first: 6 is stored as 011, then reversed to 110. Testing at the end
    // lets 0 still yield one digit.
    do {
        buffer[count++] = static_cast<char>('0' + (value & 1U));
        value >>= 1;
    } while (value != 0 && count < maxDigits);
    buffer[count] = '\0';
    std::reverse(buffer, buffer + count);
}

std::uint32_t ParseUnsigned32(const std::string& text, int radix) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint32_t>::max();
    std::uint64_t value = 0;
    for (; i < text.size() && DigitValue(text[i]) < radix; ++i) {
        value = value * static_cast<std::uint64_t>(radix) +
                static_cast<std::uint64_t>(DigitValue(text[i]));
        // Checked after each digit, so the 64-bit value still has room for the next one. The early
        // return skips the sign: a too large number gives the maximum with or without a minus.
        if (value > kMax) {
            return static_cast<std::uint32_t>(kMax);
        }
    }
    const auto result = static_cast<std::uint32_t>(value);
    // "-5" gives 4294967291, which the cast in GetInt turns back into -5.
    return negative ? 0U - result : result;
}

}  // namespace pellrun
