#include "core/link/frames.h"

#include <algorithm>
#include <numeric>

namespace pellrun {

namespace {

constexpr Byte kFrameStart0 = 0xC0;
constexpr Byte kFrameStart1 = 0x06;
constexpr Byte kCmdSpiRead = 0x02;
constexpr Byte kCmdSpiWrite = 0x03;
constexpr Byte kCmdSectorErase = 0x07;
constexpr Byte kCmdStreamWrite = 0x08;
constexpr Byte kFlashWriteEnable = 0x06;
constexpr Byte kFlashPageProgram = 0x02;
constexpr Byte kFlashReadData = 0x03;

// High, Mid and Low split a 24-bit address: 0x012345 goes out as 01 23 45. Bits above 24 are
// silently dropped. Low and Mid also serve as the two halves of a CRC.
Byte High(std::uint32_t address) {
    return static_cast<Byte>(address >> 16);
}
Byte Mid(std::uint32_t address) {
    return static_cast<Byte>(address >> 8);
}
Byte Low(std::uint32_t address) {
    return static_cast<Byte>(address);
}

}  // namespace

// Bitwise, lowest bit first, with the reflected polynomial 0xA001. From a crc of 0, byte 0x01
// gives 0xC0C1. Callers carry the result from byte to byte, starting at 0xFFFF.
std::uint16_t Crc16Update(Byte byte, std::uint16_t crc) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) {
        crc = (crc & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001)
                        : static_cast<std::uint16_t>(crc >> 1);
    }
    return crc;
}

void Crc16(const Byte* bytes, int n, std::uint16_t* out) {
    std::uint16_t crc = 0xFFFF;
    for (int i = 0; i < n; ++i)
        crc = Crc16Update(bytes[i], crc);
    *out = crc;
}

std::uint16_t Crc16(std::span<const Byte> bytes) {
    std::uint16_t crc = 0;
    Crc16(bytes.data(), static_cast<int>(bytes.size()), &crc);
    return crc;
}

int CheckCrc16(const Byte* bytes, int n) {
    // Shorter input has no room for a CRC. With exactly two bytes the CRC covers nothing and stays
    // 0xFFFF, so FF FF passes.
    if (n < 2) return -1;
    std::uint16_t crc = 0;
    Crc16(bytes, n - 2, &crc);
    return (bytes[n - 2] == Low(crc) && bytes[n - 1] == Mid(crc)) ? 0 : -1;
}

Byte Sum8(std::span<const Byte> bytes) {
    // Summed as unsigned and cut to a byte at the end: FF and 02 add up to 0x101 and give 01.
    return static_cast<Byte>(std::accumulate(bytes.begin(), bytes.end(), 0u));
}

std::array<Byte, 4> ModeFrame(Byte mode) {
    return {kFrameStart0, kFrameStart1, 4, mode};
}

std::array<Byte, 5> WriteEnableFrame() {
    return {kFrameStart0, kFrameStart1, 5, kCmdSpiWrite, kFlashWriteEnable};
}

std::array<Byte, 24> PageProgramFrame(std::uint32_t address, std::span<const Byte, 16> data) {
    std::array<Byte, 24> frame = {kFrameStart0,      kFrameStart1,  24,           kCmdSpiWrite,
                                  kFlashPageProgram, High(address), Mid(address), Low(address)};
    std::copy(data.begin(), data.end(), frame.begin() + 8);
    return frame;
}

std::array<Byte, 23> ConfigReadFrame() {
    // Zeroed first: after the 8 header bytes, 15 zero bytes fill the frame to 23, one for each
    // byte to be read.
    std::array<Byte, 23> frame{};
    const Byte header[] = {kFrameStart0, kFrameStart1, 23, kCmdSpiRead, kFlashReadData, 0, 0, 1};
    std::copy(std::begin(header), std::end(header), frame.begin());
    return frame;
}

std::array<Byte, 7> SectorEraseFrame(std::uint32_t address) {
    return {kFrameStart0,  kFrameStart1, 7,           kCmdSectorErase,
            High(address), Mid(address), Low(address)};
}

// The count takes two bytes because 256 does not fit in one: it is sent as 01 00.
std::array<Byte, 9> StreamWriteFrame(std::uint32_t address, int count) {
    return {kFrameStart0,
            kFrameStart1,
            9,
            kCmdStreamWrite,
            High(address),
            Mid(address),
            Low(address),
            static_cast<Byte>(count >> 8),
            static_cast<Byte>(count)};
}

std::array<Byte, 8> ModbusWriteFrame(Byte address, std::uint16_t reg, std::uint16_t value) {
    std::array<Byte, 8> frame = {address,
                                 0x06,
                                 static_cast<Byte>(reg >> 8),
                                 static_cast<Byte>(reg),
                                 static_cast<Byte>(value >> 8),
                                 static_cast<Byte>(value),
                                 0,
                                 0};
    // Covers the six bytes before the CRC only, then goes in low byte first, the order CheckCrc16
    // expects.
    const std::uint16_t crc = Crc16(std::span(frame).first(6));
    frame[6] = Low(crc);
    frame[7] = Mid(crc);
    return frame;
}

std::vector<Byte> SpiReadFrame(std::uint32_t address, std::uint32_t count) {
    count = std::min(count, kMaxReadChunk);
    std::vector<Byte> frame(kReadFrameHeader + count, 0x00);
    const Byte header[] = {
        kFrameStart0, kFrameStart1,   static_cast<Byte>(kReadFrameHeader + count),
        kCmdSpiRead,  kFlashReadData, High(address),
        Mid(address), Low(address)};
    std::copy(std::begin(header), std::end(header), frame.begin());
    return frame;
}

bool IsReadAnswer(std::span<const Byte> frame, std::span<const Byte> answer) {
    return answer.size() == frame.size() && frame.size() >= kReadFrameHeader &&
           std::equal(frame.begin(), frame.begin() + kReadFrameHeader, answer.begin());
}

}  // namespace pellrun
