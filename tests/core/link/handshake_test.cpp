/*
 * Tests making contact with a module over a pty. The HandshakeTest cases run Handshake alone
 * against a second thread that plays the module, and expect 1 for a module and 0 for none.
 * ConnectModuleTest covers the layer above, which opens the port itself and gives the reason for a
 * failure in link.error. The thread must be joined before received_ is read, as nothing else
 * orders the two.
 */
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

    int Run(bool noHandshake) {
        return Handshake(port_, noHandshake,
                         [this](const std::string& text) { messages_.push_back(text); });
    }

    testing::PtyPair line_;
    SerialPort port_;
    Bytes received_;
    std::vector<std::string> messages_;
};

TEST_F(HandshakeTest, AnswersJudgedByTheirFirstTwoBytes) {
    struct Case {
        Bytes answer;
        int result;
        bool message;
    };
    // A wrong answer is reported through the callback, while silence gives 0 with no message.
    const Case cases[] = {
        {{0xC0, 0x06, 0x00}, 1, false},
        {{0xC0, 0x06}, 1, false},
        {{0xC0}, 0, true},  // the second byte of the zeroed buffer is 0
        {{0x01, 0x06, 0x00, 0x09}, 0, true},
        {{}, 0, false},
    };
    for (const Case& c : cases) {
        messages_.clear();
        std::thread module = AnswerWith(c.answer);
        EXPECT_EQ(Run(false), c.result);
        module.join();
        EXPECT_EQ(received_, kHandshakeFrames);
        EXPECT_EQ(messages_.size(), c.message ? 1u : 0u);
        if (c.message) {
            EXPECT_EQ(messages_[0], "与设备握手失败,请重新连接!");
        }
    }
}

TEST_F(HandshakeTest, NoHandshakeReadsNothing) {
    std::thread module = AnswerWith({0x55});
    EXPECT_EQ(Run(true), 1);
    // Joining first makes sure the byte has been sent before it is looked for.
    module.join();
    std::uint8_t byte = 0;
    EXPECT_EQ(port_.ReadComPort(&byte, 1), 1);  // the answer was left unread
    EXPECT_EQ(byte, 0x55);
}

// A stop raised while the handshake waits for the answer (as soon as the module has heard the
// query) ends it at once with no module, instead of after its 500 ms and the 227 ms read.
TEST_F(HandshakeTest, AStopEndsTheWaitForTheAnswer) {
    std::atomic<int> stop{0};
    std::chrono::steady_clock::time_point stoppedAt;
    std::thread module([&] {
        received_ = line_.Receive(kHandshakeFrames.size(), 2000);
        // Taken before the flag goes up, so the time measured holds the whole reaction to the
        // stop.
        stoppedAt = std::chrono::steady_clock::now();
        stop.store(1);
        // This starts with C0 06, which would pass for a module; the stop is already up, so the
        // result must still be 0.
        line_.Send({0xC0, 0x06, 0x04, 0x00});
    });
    const int answered = Handshake(
        port_, false, [this](const std::string& text) { messages_.push_back(text); }, &stop);
    const auto end = std::chrono::steady_clock::now();
    module.join();
    EXPECT_EQ(answered, 0);
    EXPECT_EQ(received_, kHandshakeFrames);
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(end - stoppedAt).count(), 300);
    EXPECT_TRUE(messages_.empty());
}

TEST(ConnectModuleTest, FailuresAndTheStatusText) {
    std::vector<std::string> messages;
    auto record = [&](const std::string& text) { messages.push_back(text); };
    SerialPort port;

    // A port that cannot be opened is told through link, with the system's text, and not through
    // the callback.
    Connection failed = ConnectModule(port, "/nonexistent/tty", false, false, record);
    EXPECT_EQ(failed.result, 0);
    EXPECT_EQ(failed.baud, 115200);
    EXPECT_EQ(failed.link.error, LinkError::PortMissing);
    EXPECT_FALSE(failed.link.osMessage.empty());
    EXPECT_TRUE(messages.empty());

    testing::PtyPair line;
    Connection silent = ConnectModule(port, line.SlavePath(), true, false, record);
    EXPECT_EQ(silent.result, 0);
    EXPECT_EQ(silent.link.error, LinkError::NoModule);
    EXPECT_TRUE(messages.empty());
    EXPECT_FALSE(port.IsOpen());  // closed after the three tries

    // The flag is up before the call. The same arguments without it connect below, so the stop
    // wins over them.
    const std::atomic<int> cancelled{1};
    Connection stopped = ConnectModule(port, line.SlavePath(), true, true, record, &cancelled);
    EXPECT_EQ(stopped.result, 0);
    EXPECT_EQ(stopped.link.error, LinkError::Stopped);
    EXPECT_FALSE(port.IsOpen());

    // Differs from the silent call above only in the fourth argument, and now a line with no
    // answer counts as connected; success leaves the port open for the caller.
    Connection trying = ConnectModule(port, line.SlavePath(), true, true, record);
    EXPECT_EQ(trying.result, 1);
    EXPECT_TRUE(trying.link.ok());
    EXPECT_EQ(trying.statusText, "尝试连接状态 " + line.SlavePath() + " 9600");
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(port.IsOpen());
}

}  // namespace
}  // namespace pellrun
