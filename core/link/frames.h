// Frames spoken to the module and their checksums. Only the module protocol layer
// (module_commands.h) sends them.
//
// Programming frames begin C0 06, then the total length (header only for stream write), the
// command byte and its payload. Flash addresses are 24-bit, high byte first.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace pellrun {

using Byte = std::uint8_t;

inline constexpr Byte kModeRead = 0x00;   // mode frame answered in the handshake
inline constexpr Byte kModeWrite = 0x01;  // mode frame that starts every flash-writing sequence

inline constexpr std::array<Byte, 8> kHandshakePreamble = {0x01, 0x06, 0x00, 0x09,
                                                           0x00, 0x00, 0x59, 0xC8};

// CRC-16/MODBUS of n bytes (n <= 0 gives the start value 0xFFFF), written to `out`.
void Crc16(const Byte* bytes, int n, std::uint16_t* out);
std::uint16_t Crc16(std::span<const Byte> bytes);
std::uint16_t Crc16Update(Byte byte, std::uint16_t crc);
// 0 when the last two bytes hold the CRC of the others, low byte first; else -1.
int CheckCrc16(const Byte* bytes, int n);

// Sum of the bytes modulo 256.
Byte Sum8(std::span<const Byte> bytes);

std::array<Byte, 4> ModeFrame(Byte mode);
std::array<Byte, 5> WriteEnableFrame();
// Page program of exactly 16 bytes at `address`.
std::array<Byte, 24> PageProgramFrame(std::uint32_t address, std::span<const Byte, 16> data);
// Read Data of 15 bytes from flash address 1 (the configuration block after its sum byte).
std::array<Byte, 23> ConfigReadFrame();
std::array<Byte, 7> SectorEraseFrame(std::uint32_t address);
// Header of a stream write of `count` (1 to 256) data bytes that follow as a separate write.
std::array<Byte, 9> StreamWriteFrame(std::uint32_t address, int count);
// Modbus RTU write single register (function 06) with its CRC.
std::array<Byte, 8> ModbusWriteFrame(Byte address, std::uint16_t reg, std::uint16_t value);

// A read frame is at most 255 bytes long (its length byte); 8 of them are the header.
inline constexpr std::uint32_t kMaxReadChunk = 247;
inline constexpr std::uint32_t kReadFrameHeader = 8;

// The SPI read frame for `count` (0 to 247) bytes at `address`: C0 06 L 02 03 A2 A1 A0, then
// `count` zero bytes, L = 8 + count.
std::vector<Byte> SpiReadFrame(std::uint32_t address, std::uint32_t count);

// Whether `answer` is the full answer to `frame`: as long as the frame, echoing its 8 header
// bytes. The flash bytes follow the header.
bool IsReadAnswer(std::span<const Byte> frame, std::span<const Byte> answer);

}  // namespace pellrun
