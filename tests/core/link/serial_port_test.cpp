#include "core/link/serial_port.h"

#include <gtest/gtest.h>
#include <sys/file.h>

#include <chrono>
#include <numeric>
#include <thread>

#include "tests/support/pty_pair.h"

namespace pellrun {
namespace {

using testing::PtyPair;
using Clock = std::chrono::steady_clock;

class SerialPortTest : public ::testing::Test {
  protected:
    void TearDown() override { CloseComPort(); }
    PtyPair line_;
};

std::vector<std::uint8_t> EveryByteValue() {
    std::vector<std::uint8_t> bytes(256);
    std::iota(bytes.begin(), bytes.end(), 0);
    return bytes;
}

TEST_F(SerialPortTest, EveryByteValuePassesBothWaysUnchanged) {
    ASSERT_EQ(OpenComPort(line_.SlavePath().c_str(), 115200), 1);
    const auto bytes = EveryByteValue();

    ASSERT_EQ(WriteComPort(bytes.data(), 256), 256);
    EXPECT_EQ(line_.Receive(256, 2000), bytes);

    line_.Send(bytes);
    std::vector<std::uint8_t> got(256);
    ASSERT_EQ(ReadComPort(got.data(), 256), 256);
    EXPECT_EQ(got, bytes);
}

TEST_F(SerialPortTest, ReadFromSilentLineTimesOutAfterCountPlus100Ms) {
    ASSERT_EQ(OpenComPort(line_.SlavePath().c_str(), 115200), 1);
    struct Case {
        int count;
        int expectedMs;
    };
    for (Case c : {Case{127, 227}, Case{4, 104}}) {
        std::vector<std::uint8_t> buffer(c.count);
        const auto start = Clock::now();
        EXPECT_EQ(ReadComPort(buffer.data(), c.count), 0);
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
        EXPECT_GE(ms, c.expectedMs - 10) << c.count;
        EXPECT_LE(ms, c.expectedMs + 400) << c.count;
    }
}

TEST_F(SerialPortTest, ReadReturnsWhatArrivedBeforeTheTimeOut) {
    ASSERT_EQ(OpenComPort(line_.SlavePath().c_str(), 115200), 1);
    line_.Send({0xC0, 0x06, 0x01});
    std::uint8_t buffer[16] = {};
    EXPECT_EQ(ReadComPort(buffer, 16), 3);
    EXPECT_EQ(buffer[0], 0xC0);
}

TEST_F(SerialPortTest, TransfersWithoutAnOpenPortFail) {
    std::uint8_t byte = 0x55;
    EXPECT_EQ(WriteComPort(&byte, 1), -1);
    EXPECT_EQ(ReadComPort(&byte, 1), -1);

    EXPECT_EQ(OpenComPort("/nonexistent/tty", 115200), 0);
    EXPECT_EQ(WriteComPort(&byte, 1), -1);
    EXPECT_EQ(ReadComPort(&byte, 1), -1);
}

TEST_F(SerialPortTest, FailedOpenLeavesNoPortOpen) {
    ASSERT_EQ(OpenComPort(line_.SlavePath().c_str(), 115200), 1);
    EXPECT_EQ(OpenComPort("/nonexistent/tty", 115200), 0);
    std::uint8_t byte = 0x55;
    EXPECT_EQ(WriteComPort(&byte, 1), -1);
    EXPECT_EQ(ProbePortName(line_.SlavePath()), 1);
}

TEST_F(SerialPortTest, UnsupportedBaudFailsTheOpen) {
    EXPECT_EQ(OpenComPort(line_.SlavePath().c_str(), 12345), 0);
    EXPECT_EQ(ProbePortName(line_.SlavePath()), 1);
}

TEST_F(SerialPortTest, OpeningASecondPortLeavesOnlyThatOne) {
    PtyPair other;
    ASSERT_EQ(OpenComPort(line_.SlavePath().c_str(), 115200), 1);
    EXPECT_EQ(ProbePortName(line_.SlavePath()), 0);

    ASSERT_EQ(OpenComPort(other.SlavePath().c_str(), 9600), 1);
    EXPECT_EQ(ProbePortName(line_.SlavePath()), 1);
    EXPECT_EQ(ProbePortName(other.SlavePath()), 0);

    const std::uint8_t byte = 0x42;
    ASSERT_EQ(WriteComPort(&byte, 1), 1);
    EXPECT_EQ(other.Receive(1, 1000), std::vector<std::uint8_t>{0x42});
    EXPECT_TRUE(line_.Receive(1, 50).empty());
}

TEST_F(SerialPortTest, APortHeldElsewhereCannotBeOpenedAgain) {
    ASSERT_EQ(OpenComPort(line_.SlavePath().c_str(), 115200), 1);
    int fd = ::open(line_.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(fd, 0);  // root may open it, but may not take it
    EXPECT_NE(::flock(fd, LOCK_EX | LOCK_NB), 0);
    ::close(fd);
}

TEST_F(SerialPortTest, ProbingNeverTouchesTheOpenPort) {
    PtyPair other;
    ASSERT_EQ(OpenComPort(line_.SlavePath().c_str(), 115200), 1);
    EXPECT_EQ(ProbePortName(other.SlavePath()), 1);
    EXPECT_EQ(ProbePortName(line_.SlavePath()), 0);
    EXPECT_EQ(ProbePortName("/nonexistent/tty"), 0);

    const std::uint8_t byte = 0x17;
    ASSERT_EQ(WriteComPort(&byte, 1), 1);
    EXPECT_EQ(line_.Receive(1, 1000), std::vector<std::uint8_t>{0x17});
}

TEST_F(SerialPortTest, CloseAndPurgeWithNothingOpenDoNothing) {
    CloseComPort();
    PurgeComPort();
    CloseComPort();
    std::uint8_t byte = 0;
    EXPECT_EQ(WriteComPort(&byte, 1), -1);
}

TEST_F(SerialPortTest, PurgeDiscardsWhatWaitsToBeRead) {
    ASSERT_EQ(OpenComPort(line_.SlavePath().c_str(), 115200), 1);
    line_.Send({1, 2, 3});
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    PurgeComPort();
    std::uint8_t buffer[3];
    EXPECT_EQ(ReadComPort(buffer, 3), 0);
}

TEST_F(SerialPortTest, CloseWaitsForAReadInProgressOnAnotherThread) {
    ASSERT_EQ(OpenComPort(line_.SlavePath().c_str(), 115200), 1);
    int readResult = -2;
    std::thread reader([&] {
        std::uint8_t buffer[200];
        readResult = ReadComPort(buffer, 200);  // silent line: about 300 ms
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const auto start = Clock::now();
    CloseComPort();
    const auto waited =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    reader.join();
    EXPECT_EQ(readResult, 0);  // the read ended by its time-out, not by a closed descriptor
    EXPECT_GE(waited, 150);
}

TEST_F(SerialPortTest, WriteFailureIsMarkedForTheWritingThread) {
    std::uint8_t byte = 0;
    TakeWriteFailure();
    EXPECT_EQ(WriteComPort(&byte, 1), -1);
    EXPECT_TRUE(TakeWriteFailure());
    EXPECT_FALSE(TakeWriteFailure());
    ASSERT_EQ(OpenComPort(line_.SlavePath().c_str(), 115200), 1);
    EXPECT_EQ(WriteComPort(&byte, 1), 1);
    EXPECT_FALSE(TakeWriteFailure());
}

TEST(PortPathTest, NamesBecomeDevicePaths) {
    struct Case {
        const char* name;
        const char* path;
    };
    for (Case c :
         {Case{"ttyUSB0", "/dev/ttyUSB0"}, Case{"/tmp/zelmo", "/tmp/zelmo"},
          Case{"COM1", "/dev/ttyS0"}, Case{"COM12", "/dev/ttyS11"}, Case{"COMX", "/dev/COMX"},
          Case{"COM256", "/dev/ttyS255"}, Case{"COM257", "/dev/COM257"}, Case{"COM0", "/dev/COM0"},
          Case{"COM-1", "/dev/COM-1"}, Case{"COM+1", "/dev/COM+1"},
          Case{"COM99999999999", "/dev/COM99999999999"}, Case{"COM1x", "/dev/COM1x"}}) {
        EXPECT_EQ(PortPath(c.name), c.path) << c.name;
    }
}

TEST(PortPathTest, AnImpossibleComNumberFailsTheOpenWithoutThrowing) {
    EXPECT_EQ(OpenComPort(PortPath("COM99999999999").c_str(), 115200), 0);
}

TEST(CandidatePortsTest, AreSortedAsText) {
    const auto ports = CandidatePorts();
    EXPECT_TRUE(std::is_sorted(ports.begin(), ports.end()));
}

}  // namespace
}  // namespace pellrun

namespace pellrun {
namespace {

TEST(SerialPortCloseTest, WhatWasWrittenStillLeavesTheLine) {
    testing::PtyPair line;
    ASSERT_EQ(OpenComPort(line.SlavePath().c_str(), 115200), 1);
    const auto bytes = EveryByteValue();
    ASSERT_EQ(WriteComPort(bytes.data(), 256), 256);
    CloseComPort();
    EXPECT_EQ(line.Receive(256, 1000), bytes);
}

}  // namespace
}  // namespace pellrun
