#include "core/link/handshake.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "core/link/connection.h"
#include "core/link/serial_port.h"
#include "tests/support/pty_pair.h"

namespace pellrun {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The Modbus write of 0 to register 9, its CRC low byte first, then the mode 0 frame.
const Bytes kHandshakeFrames = {0x01, 0x06, 0x00, 0x09, 0x00, 0x00,
                                0x59, 0xC8, 0xC0, 0x06, 0x04, 0x00};

class HandshakeTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(port_.OpenComPort(line_.SlavePath(), 115200)); }
    void TearDown() override { port_.CloseComPort(); }

    // Plays the module: waits for the handshake frames, then answers `answer` (if any).
    std::thread AnswerWith(Bytes answer) {
        // The answer is copied into the lambda, because the parameter is gone once this returns
        // while the thread may still run.
        return std::thread([this, answer] {
            received_ = line_.Receive(kHandshakeFrames.size(), 2000);
            if (!answer.empty()) line_.Send(answer);
        });
    }

    HandshakeResult Run(bool noHandshake) { return Handshake(port_, noHandshake); }

    testing::PtyPair line_;
    SerialPort port_;
    Bytes received_;
    std::vector<std::string> messages_;
};

TEST_F(HandshakeTest, AnswersJudgedByTheirFirstTwoBytes) {
    struct Case {
        Bytes answer;
        int result;
        bool refused;
    };
    const Case cases[] = {
        {{0xC0, 0x06, 0x00}, 1, false},
        {{0xC0, 0x06}, 1, false},
        {{0xC0}, 0, true},  // the second byte of the zeroed buffer is 0
        {{0x01, 0x06, 0x00, 0x09}, 0, true},
        {{}, 0, false},
    };
    for (const Case& c : cases) {
        std::thread module = AnswerWith(c.answer);
        const HandshakeResult result = Run(false);
        module.join();
        EXPECT_EQ(result.answered, c.result);
        EXPECT_EQ(result.refused, c.refused);
        EXPECT_TRUE(result.link.ok()) << Describe(result.link);
        EXPECT_EQ(received_, kHandshakeFrames);
    }
}

TEST_F(HandshakeTest, NoHandshakeReadsNothing) {
    std::thread module = AnswerWith({0x55});
    EXPECT_EQ(Run(true).answered, 1);
    module.join();
    std::uint8_t byte = 0;
    EXPECT_EQ(port_.ReadComPort(&byte, 1), 1);  // the answer was left unread
    EXPECT_EQ(byte, 0x55);
}

// On a port that is not open the handshake fails at its first frame with the reason, without
// its 500 ms wait.
TEST(HandshakeClosedTest, FailsAtOnceWithTheReason) {
    SerialPort port;
    const auto start = std::chrono::steady_clock::now();
    const HandshakeResult result = Handshake(port, false);
    EXPECT_EQ(result.answered, 0);
    EXPECT_FALSE(result.sent);
    EXPECT_EQ(result.link.error, LinkError::NotOpen);
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(
                  std::chrono::steady_clock::now() - start)
                  .count(),
              400);
}

// A stop raised while the handshake waits for the answer (as soon as the module has heard the
// query) ends it at once with no module, instead of after its 500 ms and the 227 ms read.
TEST_F(HandshakeTest, AStopEndsTheWaitForTheAnswer) {
    std::atomic<int> stop{0};
    std::chrono::steady_clock::time_point stoppedAt;
    std::thread module([&] {
        received_ = line_.Receive(kHandshakeFrames.size(), 2000);
        stoppedAt = std::chrono::steady_clock::now();
        stop.store(1);
        line_.Send({0xC0, 0x06, 0x04, 0x00});
    });
    const HandshakeResult result = Handshake(port_, false, &stop);
    const auto end = std::chrono::steady_clock::now();
    module.join();
    EXPECT_EQ(result.answered, 0);
    EXPECT_FALSE(result.refused);
    EXPECT_EQ(result.link.error, LinkError::Stopped);
    EXPECT_EQ(received_, kHandshakeFrames);
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(end - stoppedAt).count(), 300);
}

TEST(ConnectModuleTest, FailuresAndWhatAConnectionHolds) {
    int refusals = 0;
    auto record = [&] { ++refusals; };
    SerialPort port;

    Connection failed = ConnectModule(port, "/nonexistent/tty", false, false, record);
    EXPECT_EQ(failed.result, 0);
    EXPECT_EQ(failed.baud, 115200);
    EXPECT_EQ(failed.link.error, LinkError::PortMissing);
    EXPECT_FALSE(failed.link.osMessage.empty());
    EXPECT_EQ(refusals, 0);

    testing::PtyPair line;
    Connection silent = ConnectModule(port, line.SlavePath(), true, false, record);
    EXPECT_EQ(silent.result, 0);
    EXPECT_EQ(silent.link.error, LinkError::NoModule);
    EXPECT_EQ(refusals, 0);
    EXPECT_FALSE(port.IsOpen());  // closed after the three tries

    const std::atomic<int> cancelled{1};
    Connection stopped = ConnectModule(port, line.SlavePath(), true, true, record, &cancelled);
    EXPECT_EQ(stopped.result, 0);
    EXPECT_EQ(stopped.link.error, LinkError::Stopped);
    EXPECT_FALSE(port.IsOpen());

    Connection trying = ConnectModule(port, line.SlavePath(), true, true, record);
    EXPECT_EQ(trying.result, 1);
    EXPECT_TRUE(trying.link.ok());
    EXPECT_EQ(trying.portName, line.SlavePath());
    EXPECT_EQ(trying.baud, 9600);
    EXPECT_TRUE(trying.noHandshake);
    EXPECT_EQ(refusals, 0);
    EXPECT_TRUE(port.IsOpen());
}

}  // namespace
}  // namespace pellrun
