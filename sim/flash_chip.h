// The module's serial flash as the bridge drives it: 8 MiB, 4 KB sectors, 256-byte pages.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zelmo {

inline constexpr std::uint32_t kSectorSize = 4096;
inline constexpr std::uint32_t kPageSize = 256;

// A chip with a write-enable latch. Program and erase need the latch and clear it; programming
// only clears bits and wraps inside its page. Each operation appends the rules it broke to
// `violations`; an operation refused by the chip leaves the bytes as they were.
class FlashChip {
  public:
    FlashChip();

    void WriteEnable() { writeEnabled_ = true; }
    bool WriteEnabled() const { return writeEnabled_; }

    // Starts a program operation of `count` bytes at `address`: checks and takes the latch.
    // False when the chip refuses it (no write enable).
    bool BeginProgram(std::uint32_t address, std::size_t count,
                      std::vector<std::string>& violations);
    // Programs `data` as bytes `offset`... of the operation begun at `address`, wrapping in its
    // page.
    void ProgramBytes(std::uint32_t address, std::size_t offset, const std::uint8_t* data,
                      std::size_t count, std::vector<std::string>& violations);
    // Page program in one step: BeginProgram then ProgramBytes.
    void PageProgram(std::uint32_t address, const std::vector<std::uint8_t>& data,
                     std::vector<std::string>& violations);
    // Erases the sector holding `address` to 0xFF. False when refused (no write enable).
    bool EraseSector(std::uint32_t address, std::vector<std::string>& violations);

    std::vector<std::uint8_t> Read(std::uint32_t address, std::size_t count) const;
    void Store(std::uint32_t address, const std::vector<std::uint8_t>& bytes);  // no rules
    const std::vector<std::uint8_t>& Bytes() const { return bytes_; }

    // An image shorter than the flash fills its start; a longer one is refused.
    bool LoadImage(const std::string& path);
    bool SaveImage(const std::string& path) const;

  private:
    std::vector<std::uint8_t> bytes_;
    bool writeEnabled_ = false;
};

std::string Hex24(std::uint32_t address);  // "0x001000"

// Writes `bytes` beside `path` and renames them over it, so a failed save leaves no half image.
bool SaveImageFile(const std::string& path, const std::vector<std::uint8_t>& bytes);

}  // namespace zelmo
