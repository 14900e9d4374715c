// The module's 16-byte configuration block at flash 0x000000: its sum, the baud code table, the
// device-ID rule, and the frame sequences that write and read it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "core/link/frames.h"
#include "core/link/link_result.h"
#include "core/link/module_commands.h"

namespace pellrun {

class SerialPort;

// Block bytes in flash order: 0 block sum, 1 baud code, 2 device ID, 3 to 15 layout bytes.
using ConfigBlock = std::array<Byte, 16>;
// The page-program frame of one copy of the block (the download job holds the same type).
using ConfigFrame = std::array<Byte, 24>;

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
// Returns the first copy's frame (what a later download restores after erasing sector 0) when the
// port took every byte of every frame; nothing otherwise. The caller holds the port's exchange
// lock.
//
// Both sequences drop stale input before the erase and wait for the erase's own answer for as
// long as a slow sector erase takes (kEraseAnswerWaitMs), so no copy reaches a flash that is
// still busy erasing.
[[nodiscard]] std::optional<ConfigFrame> WriteDeviceSettingsBlock(SerialPort& port,
                                                                  ConfigBlock block);

// Writes `block` in the per-channel sequence: mode frame, erase of sector 0, 90 ms, then three
// copies 32 bytes apart. Returns true when the port took every byte. The caller holds the port's
// exchange lock.
[[nodiscard]] bool WriteChannelSettingsBlock(SerialPort& port, ConfigBlock block);

// A NOR flash may take 400 ms for a sector erase; its answer is waited for up to this long.
inline constexpr int kEraseAnswerWaitMs = kConfigEraseWait.answerMs;

// What "设置" came to.
enum class ConfigWriteOutcome {
    Checked,         // written, read back whole and equal
    SentUnverified,  // written without reading anything back (no-handshake): not checked
    Differs,         // read back different, also after writing it once more
    SendFailed,      // the port did not take every byte: the link failed
    NotChecked,      // written, but the read-back got no whole answer: the link failed
};

struct ConfigWriteResult {
    ConfigWriteOutcome outcome = ConfigWriteOutcome::SendFailed;
    LinkResult link;         // SendFailed, NotChecked: what failed, with the OS's reason
    bool rewritten = false;  // the first read-back differed, so the block was written again
    // Once applied: the frame a later download restores after erasing sector 0, the first copy
    // of a device-settings write. A per-channel write leaves none, so that no older frame is
    // restored over the block it wrote.
    std::optional<ConfigFrame> restoreFrame;

    // The module holds the block as far as can be known: checked, or sent without a check the
    // operator chose not to have.
    bool Applied() const {
        return outcome == ConfigWriteOutcome::Checked ||
               outcome == ConfigWriteOutcome::SentUnverified;
    }
};

// "设置" in either dialog or the CLI: the sequence, then, unless `noHandshake` (no answer is read),
// all three copies read back whole in one read from 0x000000 and compared with what was written;
// a read-back in which any copy differs writes the block once more, and a second one fails. The
// caller holds the port's exchange lock.
ConfigWriteResult SetDeviceSettings(SerialPort& port, ConfigBlock block, bool noHandshake);
ConfigWriteResult SetChannelSettings(SerialPort& port, ConfigBlock block, bool noHandshake);
// The operator's text of each outcome: "设置完成", "设置已发送（无握手，未能校验）",
// "设置失败：模块中的设置与写入的不一致", "设置失败，请检查设备连接", or kWriteNotCheckedText.
const char* ConfigWriteText(ConfigWriteOutcome outcome);
inline const char* ConfigWriteText(const ConfigWriteResult& result) {
    return ConfigWriteText(result.outcome);
}

// The SPI read frame of the whole first copy (16 bytes at 0x000000, block sum included), and
// whether a 24-byte answer to it echoes the frame's header and holds `written`.
std::array<Byte, 24> ConfigReadBackFrame();
bool ReadBackMatches(std::span<const Byte, 24> answer, const ConfigBlock& written);

// Skipped: no answer is read (no-handshake). Failed: no whole answer came (the link failed).
// NotAnAnswer: what came does not echo the read frame. Erased: the block is all 0xFF (the module
// holds no settings). Invalid: the block cannot be one the tool wrote (ConfigBlockProblems).
// Read: the block.
enum class ConfigReadStatus { Skipped, Failed, NotAnAnswer, Erased, Invalid, Read };

struct ConfigReadResult {
    ConfigReadStatus status = ConfigReadStatus::Failed;
    ConfigBlock block{};     // Read and Invalid: the block as read, its sum included
    LinkResult link;         // Failed: what failed, with the OS's reason
    std::string invalidWhy;  // Invalid: why, in the operator's words
};

// Why a block cannot be one the tool wrote, in the operator's words, or empty: all zero, or a
// block sum that does not match ("校验和为 0x00，应为 0xBB").
std::string ConfigBlockProblems(const ConfigBlock& block);
// Those, and what no write of the dialogs or the CLI leaves (several joined with "；"): a baud
// code outside the table, a device ID of 0 or 240. The dialogs show such a block for the operator
// to put right; the CLI calls it invalid.
std::string ChannelSettingsProblems(const ConfigBlock& block);
// Those, and in the device-settings layout option bytes 3 to 6 that are neither 0 nor 1.
std::string DeviceSettingsProblems(const ConfigBlock& block);

// Reads the whole first copy with ConfigReadBackFrame (unread input is dropped first), unless
// `noHandshake`, and judges it. The caller holds the port's exchange lock.
ConfigReadResult ReadConfigBlock(SerialPort& port, bool noHandshake);

// The judgement of a whole 24-byte answer to ConfigReadBackFrame.
ConfigReadResult JudgeConfigAnswer(std::span<const Byte, 24> answer);

// The operator's text of a read that gave no settings: kReadFailedText, kNoSettingsText, or
// "模块中的设置无效：<why>"; empty for Read and Skipped.
std::string ConfigReadText(const ConfigReadResult& result);

inline constexpr const char* kWriteDoneText = "设置完成";
inline constexpr const char* kWriteSentUnverifiedText = "设置已发送（无握手，未能校验）";
inline constexpr const char* kWriteNotCheckedText =
    "设置已发送，但模块没有应答读回，未能校验，请检查设备连接";
inline constexpr const char* kWriteFailedText = "设置失败，请检查设备连接";
inline constexpr const char* kWriteDiffersText = "设置失败：模块中的设置与写入的不一致";
inline constexpr const char* kReadDoneText = "读取完成";
inline constexpr const char* kReadFailedText = "读取失败";
inline constexpr const char* kNoSettingsText = "模块中没有设置";
inline constexpr const char* kInvalidSettingsText = "模块中的设置无效";

}  // namespace pellrun
