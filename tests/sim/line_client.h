// A plain POSIX client of the virtual module: opens its port path in raw mode and moves bytes;
// and the frames the tests write to it by hand.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "tests/support/line_end.h"

namespace zelmo::testing {

using Bytes = std::vector<std::uint8_t>;
using LineClient = pellrun::testing::LineEnd;

inline Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

inline const Bytes kPreamble = {0x01, 0x06, 0x00, 0x09, 0x00, 0x00, 0x59, 0xC8};
inline const Bytes kModeQuery = {0xC0, 0x06, 0x04, 0x00};
inline const Bytes kModeAnswer = {0xC0, 0x06, 0x04, 0x00};
inline const Bytes kWriteEnable = {0xC0, 0x06, 0x05, 0x03, 0x06};
inline const Bytes kEraseSector1 = {0xC0, 0x06, 0x07, 0x07, 0x00, 0x10, 0x00};
inline const Bytes kPlay2 = {0x01, 0x06, 0x00, 0x04, 0x00, 0x02, 0x49, 0xCA};

inline Bytes StreamHeader(std::uint32_t address, std::size_t count) {
    return {0xC0,
            0x06,
            0x09,
            0x08,
            static_cast<std::uint8_t>(address >> 16),
            static_cast<std::uint8_t>(address >> 8),
            static_cast<std::uint8_t>(address),
            static_cast<std::uint8_t>(count >> 8),
            static_cast<std::uint8_t>(count)};
}

}  // namespace zelmo::testing
