// CIniFile: reads and writes entries of one initialisation file (see private_profile.h).
// Section, key and default texts may be null; a read or write without a section or key does not
// touch the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace pellrun {

class CIniFile {
  public:
    explicit CIniFile(const char* path = nullptr);

    // With a path: keeps it. With null: the kept path becomes empty.
    void SetPath(const char* path);
    const std::string& Path() const { return path_; }

    // The entry's value, or the default (empty when null) when there is no such entry.
    std::string GetStringAlloc(const char* section, const char* key,
                               const char* defaultValue) const;

    // Copies the value into `out` (when given) and always terminates it: at most size - 1 bytes,
    // never cutting a UTF-8 character in two. Returns the number of bytes copied, or the value's
    // full length when `out` is null.
    std::size_t GetString(const char* section, const char* key, char* out, std::size_t size,
                          const char* defaultValue) const;

    // True when written; false without a section or key, or when the file cannot be written.
    bool WriteString(const char* section, const char* key, const char* value) const;

    // The value read as an unsigned 32-bit number in NormalizeRadix(radix) and returned as signed;
    // `defaultValue` when the entry is missing or empty.
    std::int32_t GetInt(const char* section, const char* key, std::int32_t defaultValue,
                        int radix) const;

    bool WriteInt(const char* section, const char* key, std::int32_t value, int radix) const;

  private:
    std::string path_;
};

// radix when it is 2, 8 or 16; otherwise 10.
int NormalizeRadix(int radix);

// Writes `value` into `buffer` (65 bytes are always enough): radix 2 binary digits, 8 "%o",
// 16 "%X", any other radix signed decimal.
void IntToText(std::int32_t value, char* buffer, int radix);

// The binary digits of `value`, most significant first, without leading zeros ("0" for 0), at
// most maxDigits of them, then a terminator. With maxDigits 0 nothing is written.
void BinaryText(std::uint32_t value, char* buffer, int maxDigits);

// Leading blanks, an optional sign, then the digits of `radix` up to the first other character.
// Beyond 4294967295 gives 4294967295; a minus sign negates modulo 2^32. No digits give 0.
std::uint32_t ParseUnsigned32(const std::string& text, int radix);

}  // namespace pellrun
