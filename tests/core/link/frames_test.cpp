/*
 * Pins the exact bytes of the frames sent to the module, the checksum helpers, and one flash
 * operation that sends two frames. The builders are compared with byte lists; EraseSector runs
 * over a pty whose far end stays quiet, so the test can time the wait and then read what was sent.
 */
#include "core/link/frames.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "core/link/serial_port.h"
#include "tests/support/pty_pair.h"

namespace pellrun {
namespace {

using Bytes = std::vector<Byte>;

template <std::size_t N>
Bytes ToBytes(const std::array<Byte, N>& frame) {
    return Bytes(frame.begin(), frame.end());
}

TEST(Crc16Test, ModbusCheckValues) {
    struct Case {
        Bytes bytes;
        std::uint16_t crc;
    };
    const Case cases[] = {
        {{0x01, 0x06, 0x00, 0x09, 0x00, 0x00}, 0xC859},
        {{'1', '2', '3', '4', '5', '6', '7', '8', '9'}, 0x4B37},  // CRC-16/MODBUS check value
        {{}, 0xFFFF},
    };
    for (const Case& c : cases) {
        // Starts at 0, yet the empty input must give 0xFFFF: Crc16 overwrites the result and takes
        // no seed from it.
        std::uint16_t crc = 0;
        Crc16(c.bytes.data(), static_cast<int>(c.bytes.size()), &crc);
        EXPECT_EQ(crc, c.crc);
    }
    std::uint16_t start = 0;
    // A negative length counts as empty, so the null pointer must not be read.
    Crc16(nullptr, -3, &start);
    EXPECT_EQ(start, 0xFFFF);
}

TEST(Crc16Test, CheckAcceptsOnlyLowByteFirst) {
    const Byte good[] = {0x01, 0x06, 0x00, 0x09, 0x00, 0x00, 0x59, 0xC8};
    const Byte swapped[] = {0x01, 0x06, 0x00, 0x09, 0x00, 0x00, 0xC8, 0x59};
    EXPECT_EQ(CheckCrc16(good, 8), 0);
    EXPECT_EQ(CheckCrc16(swapped, 8), -1);
    // At length 7 the last two bytes, 00 59, stand where the CRC should be and do not match; one
    // byte is too short to hold a CRC.
    EXPECT_EQ(CheckCrc16(good, 7), -1);
    EXPECT_EQ(CheckCrc16(good, 1), -1);
}

TEST(Sum8Test, WrapsModulo256) {
    // 3 + 6 x 255 = 1533 = 0x5FD, of which the low byte 0xFD stays.
    EXPECT_EQ(Sum8(Bytes{0x03, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}), 0xFD);
    EXPECT_EQ(Sum8(Bytes{}), 0);
}

TEST(FramesTest, EveryFrameIsByteExact) {
    std::array<Byte, 16> data{};
    for (int i = 0; i < 16; ++i)
        data[i] = static_cast<Byte>(0xA0 + i);
    struct Case {
        const char* name;
        Bytes actual;
        Bytes expected;
    };
    // In the C0 06 frames below the third byte is the length of the whole frame: 0x18 is 24, 8
    // bytes of head and 16 of data. Addresses and counts go high byte first, so 256 is 01 00.
    Bytes pageProgram = {0xC0, 0x06, 0x18, 0x03, 0x02, 0x00, 0x10, 0x00};
    pageProgram.insert(pageProgram.end(), data.begin(), data.end());
    Bytes configRead = {0xC0, 0x06, 0x17, 0x02, 0x03, 0x00, 0x00, 0x01};
    configRead.resize(23, 0x00);
    const Case cases[] = {
        {"mode 0", ToBytes(ModeFrame(kModeRead)), {0xC0, 0x06, 0x04, 0x00}},
        {"mode 1", ToBytes(ModeFrame(kModeWrite)), {0xC0, 0x06, 0x04, 0x01}},
        {"write enable", ToBytes(WriteEnableFrame()), {0xC0, 0x06, 0x05, 0x03, 0x06}},
        {"page program", ToBytes(PageProgramFrame(0x001000, data)), pageProgram},
        {"config read", ToBytes(ConfigReadFrame()), configRead},
        {"erase", ToBytes(SectorEraseFrame(0x7FF000)), {0xC0, 0x06, 0x07, 0x07, 0x7F, 0xF0, 0x00}},
        {"stream 256",
         ToBytes(StreamWriteFrame(0x001080, 256)),
         {0xC0, 0x06, 0x09, 0x08, 0x00, 0x10, 0x80, 0x01, 0x00}},
        {"stream 240",
         ToBytes(StreamWriteFrame(0x123456, 240)),
         {0xC0, 0x06, 0x09, 0x08, 0x12, 0x34, 0x56, 0x00, 0xF0}},
        {"handshake preamble", ToBytes(ModbusWriteFrame(0x01, 0x0009, 0x0000)),
         ToBytes(kHandshakePreamble)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.actual, c.expected) << c.name;
}

TEST(FramesTest, ModbusFrameCarriesItsCrcLowByteFirst) {
    const auto frame = ModbusWriteFrame(0x05, 0x0004, 0x0007);
    EXPECT_EQ(frame[0], 0x05);
    EXPECT_EQ(frame[1], 0x06);
    EXPECT_EQ(frame[3], 0x04);
    EXPECT_EQ(frame[5], 0x07);
    EXPECT_EQ(CheckCrc16(frame.data(), 8), 0);
}

TEST(FlashOperationsTest, EraseSectorSendsEnableThenEraseAndWaitsOnASilentLine) {
    testing::PtyPair line;
    SerialPort port;
    ASSERT_TRUE(port.OpenComPort(line.SlavePath(), 115200));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(EraseSector(port, 0x002000), 0);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - start)
                        .count();
    // The floor shows that the wait was not skipped, the ceiling that a line with no answer does
    // not hold the caller for long.
    EXPECT_GE(ms, 105);
    EXPECT_LE(ms, 600);
    // The pty has kept both frames, 5 bytes of enable and 7 of erase, so they can be read after
    // the call.
    EXPECT_EQ(line.Receive(12, 1000),
              (Bytes{0xC0, 0x06, 0x05, 0x03, 0x06, 0xC0, 0x06, 0x07, 0x07, 0x00, 0x20, 0x00}));
    port.CloseComPort();
}

}  // namespace
}  // namespace pellrun
