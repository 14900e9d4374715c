// The module's 16-byte configuration block at flash 0x000000: its sum, the baud code table, the
// device-ID rule, and the frame sequences that write and read it.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "core/link/frames.h"

namespace pellrun {

class SerialPort;

// Block bytes in flash order: 0 block sum, 1 baud code, 2 device ID, 3 to 15 layout bytes.
using ConfigBlock = std::array<Byte, 16>;

inline constexpr int kRateCount = 7;
// The rate texts of both dialogs' rate lists, in list order; index i has code kBaudCodes[i].
inline constexpr std::array<const char*, kRateCount> kRateTexts = {
    "4800 BPS", "9600 BPS", "14400 BPS", "19200 BPS", "38400 BPS", "57600 BPS", "115200 BPS"};
inline constexpr std::array<int, kRateCount> kRates = {4800,  9600,  14400, 19200,
                                                       38400, 57600, 115200};
inline constexpr std::array<Byte, kRateCount> kBaudCodes = {0x70, 0xB8, 0xD0, 0xDC,
                                                            0xEE, 0xF4, 0xFA};
inline constexpr int kDefaultRateIndex = 1;  // "9600 BPS"

// The code of a rate text, by exact comparison; 0 when the text is none of the seven.
Byte BaudCodeOfRateText(const std::string& text);
// The rate list position of a code; 0 ("4800 BPS") for a code outside the table.
int RateIndexOfBaudCode(Byte code);

inline constexpr const char* kDeviceIdRefusedText = "设备ID:0xF0 已被系统占用，请换用其他ID";
inline constexpr int kReservedDeviceId = 240;

// The device-ID field read as a decimal integer: leading white space, an optional sign, the
// digits up to the first other character; no digits give 0. Values beyond int are held at the
// int limits.
int DeviceIdValue(const std::string& text);

struct DeviceIdRuling {
    bool accepted = false;  // false only for the value 240
    Byte idByte = 0;        // low 8 bits of the value when accepted
};
DeviceIdRuling ApplyDeviceIdRule(const std::string& text);

// (byte 1 + ... + byte 15) mod 256.
Byte BlockSum(const ConfigBlock& block);

// The page-program frame carrying one copy of `block` (with its sum already in byte 0).
std::array<Byte, 24> ConfigWriteFrame(const ConfigBlock& block, Byte addressLow);

// Writes `block` (byte 0 is worked out here) in the device-settings sequence: mode frame, write
// enables and the erase of sector 0 with their pauses, then three copies 16 bytes apart.
// Returns true when the port took every byte of every frame; only then does the first copy's
// frame become the last configuration frame. The caller holds the port's exchange lock.
bool WriteDeviceSettingsBlock(SerialPort& port, ConfigBlock block);

// Writes `block` in the per-channel sequence: mode frame, erase of sector 0, 90 ms, then three
// copies 32 bytes apart. Returns true when the port took every byte. Drops the last configuration
// frame when it succeeds. The caller holds the port's exchange lock.
bool WriteChannelSettingsBlock(SerialPort& port, ConfigBlock block);

enum class ConfigReadStatus { Skipped, Failed, Read };

struct ConfigReadResult {
    ConfigReadStatus status = ConfigReadStatus::Failed;
    ConfigBlock block{};  // when Read: bytes 1 to 15 as read; byte 0 (never read back) is 0
};

// Sends the read frame, pauses 5 ms and, unless `noHandshake`, reads the 23-byte answer. The
// caller holds the port's exchange lock.
ConfigReadResult ReadConfigBlock(SerialPort& port, bool noHandshake);

inline constexpr const char* kWriteDoneText = "设置完成";
inline constexpr const char* kWriteFailedText = "设置失败，请检查设备连接";
inline constexpr const char* kReadDoneText = "读取完成";
inline constexpr const char* kReadFailedText = "读取失败";

}  // namespace pellrun
