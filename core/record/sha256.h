// SHA-256 (FIPS 180-4), small and dependency-free: the production record names each module's
// flash image by its digest.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace pellrun {

class Sha256 {
  public:
    Sha256();
    void Update(const std::uint8_t* data, std::size_t length);
    std::array<std::uint8_t, 32> Final();  // the object is spent afterwards

  private:
    void Block(const std::uint8_t* block);

    std::array<std::uint32_t, 8> state_;
    std::array<std::uint8_t, 64> buffer_{};
    std::size_t buffered_ = 0;
    std::uint64_t totalBytes_ = 0;
};

// The digest of `length` bytes as 64 lower-case hex digits.
std::string Sha256Hex(const std::uint8_t* data, std::size_t length);

}  // namespace pellrun
