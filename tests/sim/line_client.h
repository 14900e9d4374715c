// A plain POSIX client of the virtual module: opens its port path in raw mode and moves bytes.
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

}  // namespace zelmo::testing
