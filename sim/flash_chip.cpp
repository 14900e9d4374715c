/*
 * Models a serial flash as one byte array in which programming can only turn 1 bits into 0 and an
 * erase sets a whole sector back to 0xFF. Program and erase each use up a write-enable latch, so
 * WriteEnable has to come before each of them; ProgramBytes does not look at the latch and relies
 * on BeginProgram having returned true. Broken rules are appended to the caller's list. Images are
 * loaded and saved as whole files.
 */
#include "sim/flash_chip.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "sim/virtual_module.h"

namespace zelmo {

namespace {

// With 8 MiB of flash, 0x800010 names the same byte as 0x000010.
std::uint32_t Wrap(std::uint32_t address) {
    return address % kFlashSize;
}

// The address of byte `offset` of a program operation: the column wraps inside the page.
std::uint32_t InPage(std::uint32_t address, std::size_t offset) {
    // For address 0x0010F0 and offset 0x20 the page is 0x001000 and the column 0x10, giving
    // 0x001010 and not 0x001110.
    const std::uint32_t page = Wrap(address) & ~(kPageSize - 1);
    return page | static_cast<std::uint32_t>((address + offset) % kPageSize);
}

}  // namespace

std::string Hex24(std::uint32_t address) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%06X", static_cast<unsigned>(address));
    return text;
}

FlashChip::FlashChip() : bytes_(kFlashSize, 0xFF) {}

bool FlashChip::BeginProgram(std::uint32_t address, std::size_t count,
                             std::vector<std::string>& violations) {
    if (!writeEnabled_) {
        violations.push_back("program without write enable at " + Hex24(address));
        return false;
    }
    // The latch is used up before the page check: a write that crosses its page is reported but
    // still accepted. At column 0xF0, 16 bytes fit and 17 do not.
    writeEnabled_ = false;
    if (address % kPageSize + count > kPageSize)
        violations.push_back("write of " + std::to_string(count) + " bytes at " + Hex24(address) +
                             " crosses a page");
    return true;
}

void FlashChip::ProgramBytes(std::uint32_t address, std::size_t offset, const std::uint8_t* data,
                             std::size_t count, std::vector<std::string>& violations) {
    // Limits the report to one per call, however many cells fail.
    bool reported = false;
    for (std::size_t i = 0; i < count; ++i) {
        std::uint8_t& cell = bytes_[InPage(address, offset + i)];
        // A bit that is 0 in the cell cannot be set by programming: 0x1F over 0x0F leaves 0x0F.
        if ((cell & data[i]) != data[i] && !reported) {
            violations.push_back("programming bits that are not erased at " +
                                 Hex24(InPage(address, offset + i)));
            reported = true;
        }
        cell = static_cast<std::uint8_t>(cell & data[i]);
    }
}

void FlashChip::PageProgram(std::uint32_t address, const std::vector<std::uint8_t>& data,
                            std::vector<std::string>& violations) {
    if (BeginProgram(address, data.size(), violations))
        ProgramBytes(address, 0, data.data(), data.size(), violations);
}

bool FlashChip::EraseSector(std::uint32_t address, std::vector<std::string>& violations) {
    if (!writeEnabled_) {
        violations.push_back("erase without write enable at " + Hex24(address));
        return false;
    }
    writeEnabled_ = false;
    const std::uint32_t start = Wrap(address) & ~(kSectorSize - 1);
    std::fill_n(bytes_.begin() + start, kSectorSize, std::uint8_t{0xFF});
    return true;
}

std::vector<std::uint8_t> FlashChip::Read(std::uint32_t address, std::size_t count) const {
    std::vector<std::uint8_t> out(count);
    // Reads run on across pages, and from the last byte to the first.
    for (std::size_t i = 0; i < count; ++i)
        out[i] = bytes_[Wrap(static_cast<std::uint32_t>(address + i))];
    return out;
}

void FlashChip::Store(std::uint32_t address, const std::vector<std::uint8_t>& bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes_[Wrap(static_cast<std::uint32_t>(address + i))] = bytes[i];
}

bool FlashChip::LoadImage(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    // Read in full before `bytes_` is touched, so a failed load leaves the flash as it was.
    std::vector<std::uint8_t> image((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
    if (in.bad() || image.size() > kFlashSize) return false;
    std::fill(bytes_.begin(), bytes_.end(), std::uint8_t{0xFF});
    std::copy(image.begin(), image.end(), bytes_.begin());
    return true;
}

bool FlashChip::SaveImage(const std::string& path) const {
    return SaveImageFile(path, bytes_);
}

bool SaveImageFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    const std::string partial = path + ".partial";
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffer, so a write that fails late still shows in `out`.
    out.close();
    if (out && std::rename(partial.c_str(), path.c_str()) == 0) return true;
    std::remove(partial.c_str());
    return false;
}

}  // namespace zelmo
