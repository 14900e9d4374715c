// The module's 16-byte configuration block at flash 0x000000: its sum, the baud code table, the
// device-ID rule, and the frame sequences that write and read it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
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
// The rate list position of a code; -1 for a code outside the table.
int RateIndexOfBaudCode(Byte code);
// The rate text of a code, or "未知波特率 0x%02X" for a code outside the table.
std::string RateTextOfBaudCode(Byte code);

inline constexpr const char* kDeviceIdRefusedText = "设备ID:0xF0 已被系统占用，请换用其他ID";
inline constexpr const char* kDeviceIdInvalidText = "设备ID须为1到255之间的整数";
inline constexpr int kReservedDeviceId = 240;

// The device-ID field as a whole decimal number (digits only, blanks around allowed), or nothing
// for any other text ("", "abc", "-16", "+7", "7x", "0xF0", a number beyond int).
std::optional<int> DeviceIdNumber(const std::string& text);

// Accepted only for whole numbers 1 to 255 other than 240: 0 is Modbus's broadcast address, and
// anything reduced to 8 bits would write an ID the operator did not type.
struct DeviceIdRuling {
    bool accepted = false;
    Byte idByte = 0;                    // when accepted
    const char* refusalText = nullptr;  // when refused: kDeviceIdRefusedText for 240
};
DeviceIdRuling ApplyDeviceIdRule(const std::string& text);

// The ID the main window adopts from a settings dialog's text: the number when it is a whole
// number 1 to 255, else `otherwise` (the ID last written).
int AdoptedDeviceId(const std::string& text, int otherwise);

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

// "设置" in either dialog or the CLI: the sequence, then, unless `noHandshake` (no answer is read),
// the first copy read back whole (16 bytes at 0x000000) and compared with what was written.
// Done also makes or drops the last configuration frame as the write functions above do. The
// caller holds the port's exchange lock.
enum class ConfigWriteResult { Done, SendFailed, Differs };
ConfigWriteResult SetDeviceSettings(SerialPort& port, ConfigBlock block, bool noHandshake);
ConfigWriteResult SetChannelSettings(SerialPort& port, ConfigBlock block, bool noHandshake);
// "设置完成", "设置失败，请检查设备连接" or "设置失败：模块中的设置与写入的不一致".
const char* ConfigWriteText(ConfigWriteResult result);

// The SPI read frame of the whole first copy, and whether a 24-byte answer to it echoes the
// frame's header and holds `written` (block sum included).
std::array<Byte, 24> ConfigReadBackFrame();
bool ReadBackMatches(std::span<const Byte, 24> answer, const ConfigBlock& written);

// Skipped: no answer is read (no-handshake). Failed: fewer than 23 bytes came. NotAnAnswer: the
// answer does not begin with the read frame's 8 header bytes. Erased: block bytes 1 to 15 are
// all 0xFF (the module holds no settings). Read: the block.
enum class ConfigReadStatus { Skipped, Failed, NotAnAnswer, Erased, Read };

struct ConfigReadResult {
    ConfigReadStatus status = ConfigReadStatus::Failed;
    ConfigBlock block{};  // when Read: bytes 1 to 15 as read; byte 0 (never read back) is 0
};

// Sends the read frame, pauses 5 ms and, unless `noHandshake`, reads and judges the 23-byte
// answer. The caller holds the port's exchange lock.
ConfigReadResult ReadConfigBlock(SerialPort& port, bool noHandshake);

// The judgement of a whole 23-byte answer to the read frame.
ConfigReadResult JudgeConfigAnswer(std::span<const Byte, 23> answer);

inline constexpr const char* kWriteDoneText = "设置完成";
inline constexpr const char* kWriteFailedText = "设置失败，请检查设备连接";
inline constexpr const char* kWriteDiffersText = "设置失败：模块中的设置与写入的不一致";
inline constexpr const char* kReadDoneText = "读取完成";
inline constexpr const char* kReadFailedText = "读取失败";
inline constexpr const char* kNoSettingsText = "模块中没有设置";

}  // namespace pellrun
