// Configuration blocks written out byte by byte in the tests' tables.
#pragma once

#include <cstddef>
#include <initializer_list>

#include "core/config/config_block.h"

namespace pellrun::testing {

// The block whose first bytes are `bytes`; the rest are 0.
inline ConfigBlock Block(std::initializer_list<int> bytes) {
    ConfigBlock block{};
    std::size_t i = 0;
    for (int b : bytes)
        block[i++] = static_cast<Byte>(b);
    return block;
}

// The same block with byte 0 set to the sum of bytes 1 to 15, as it is written.
inline ConfigBlock WithSum(ConfigBlock block) {
    block[0] = BlockSum(block);
    return block;
}

}  // namespace pellrun::testing
