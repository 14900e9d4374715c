/*
 * Checks the SHA-256 code in two ways: fixed messages against known digests, then the same bytes
 * fed whole and in pieces. The second test takes the one-call function as its reference, so it
 * shows only that both ways agree; the first test ties the result to the standard.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "core/record/sha256.h"

namespace {

std::string HexOf(const std::string& text) {
    return pellrun::Sha256Hex(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

TEST(Sha256, KnownVectors) {
    struct Case {
        std::string message;
        const char* digest;
    };
    // SHA-256 works on 64-byte blocks and appends one marker byte and an 8-byte length. The
    // 56-byte message needs 65 bytes with these, so its padding spills into a second block.
    const Case cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrl"
         "mnopqrsmnopqrstnopqrstu",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        {std::string(1000000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HexOf(c.message), c.digest) << c.message.size();
}

// Feeding the bytes in pieces of any size gives the digest of the whole.
TEST(Sha256, PiecesGiveTheDigestOfTheWhole) {
    std::vector<std::uint8_t> bytes(1000);
    // The bytes wrap modulo 256, so i = 37 gives 259, stored as 3.
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 7);
    // Lengths around the block edges: 55 + 9 padding bytes fill exactly one block, 56 needs a
    // second, and 119 + 9 fill exactly two.
    for (std::size_t length : {0u, 55u, 56u, 63u, 64u, 65u, 119u, 1000u}) {
        const std::string whole = pellrun::Sha256Hex(bytes.data(), length);
        for (std::size_t piece : {1u, 3u, 64u, 100u}) {
            pellrun::Sha256 hash;
            // The last piece is cut to what is left: 65 bytes in pieces of 64 go in as 64 and 1.
            // Length 0 never calls Update, so Final is also tried on a fresh object.
            for (std::size_t at = 0; at < length; at += piece)
                hash.Update(bytes.data() + at, std::min(piece, length - at));
            std::string hex;
            char digit[3];
            for (auto byte : hash.Final()) {
                std::snprintf(digit, sizeof digit, "%02x", byte);
                hex += digit;
            }
            EXPECT_EQ(hex, whole) << length << " in pieces of " << piece;
        }
    }
}

}  // namespace
