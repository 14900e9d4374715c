// The module's commands on a pty, with the far end playing the module.
#include "core/link/module_commands.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "core/link/serial_port.h"
#include "tests/support/pty_pair.h"

namespace pellrun {
namespace {

using Bytes = std::vector<Byte>;
using Clock = std::chrono::steady_clock;

const Bytes kEraseFrames = {0xC0, 0x06, 0x05, 0x03, 0x06, 0xC0, 0x06, 0x07, 0x07, 0x00, 0x20, 0x00};
const Bytes kEraseAnswer = {0xC0, 0x06, 0x04, 0x07};

long long MillisecondsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

class ModuleCommandsTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(port_.OpenComPort(line_.SlavePath(), 115200)); }
    void TearDown() override { port_.CloseComPort(); }

    // Plays the module: takes `expected` bytes, then answers `answer` (if any).
    std::thread Module(std::size_t expected, Bytes answer) {
        return std::thread([this, expected, answer] {
            received_ = line_.Receive(expected, 2000);
            if (!answer.empty()) line_.Send(answer);
        });
    }

    testing::PtyPair line_;
    SerialPort port_;
    Bytes received_;
};

// The erase says whether the module answered; a silent line costs the wait and still lets the
// caller go on.
TEST_F(ModuleCommandsTest, EraseSaysWhetherTheModuleAnswered) {
    struct Case {
        const char* name;
        EraseWait wait;
        Bytes answer;
        bool answered;
        long long atLeastMs;
    };
    const Case cases[] = {
        {"pass, answered", kPassEraseWait, kEraseAnswer, true, 0},
        {"pass, silent", kPassEraseWait, {}, false, 105},
        {"pass, half an answer", kPassEraseWait, {0xC0, 0x06}, false, 105},
        {"repair, silent", kRepairEraseWait, {}, false, 500},
    };
    for (const Case& c : cases) {
        std::thread module = Module(kEraseFrames.size(), c.answer);
        const auto start = Clock::now();
        const EraseResult erased = EraseSector(port_, 0x002000, c.wait);
        const long long ms = MillisecondsSince(start);
        module.join();
        EXPECT_TRUE(erased.link.ok()) << c.name << ": " << Describe(erased.link);
        EXPECT_EQ(erased.answered, c.answered) << c.name;
        EXPECT_EQ(received_, kEraseFrames) << c.name;
        EXPECT_GE(ms, c.atLeastMs) << c.name;
        EXPECT_LT(ms, 5000) << c.name;
        port_.PurgeInput();
    }
}

TEST_F(ModuleCommandsTest, AStopEndsTheErasesWait) {
    std::atomic<int> stop{0};
    std::thread module([&] {
        received_ = line_.Receive(kEraseFrames.size(), 2000);
        stop.store(1);
    });
    const EraseResult erased = EraseSector(port_, 0x002000, kRepairEraseWait, &stop);
    module.join();
    EXPECT_EQ(erased.link.error, LinkError::Stopped);
    EXPECT_FALSE(erased.answered);
}

// A command on a port that is not open fails at its first frame, with the reason, and neither
// pauses nor waits for an answer.
TEST(ModuleCommandsClosedTest, FailAtOnceWithTheReason) {
    SerialPort port;
    const Bytes page(16, 0x00);
    const auto start = Clock::now();
    EXPECT_EQ(EraseSector(port, 0, kConfigEraseWait).link.error, LinkError::NotOpen);
    EXPECT_EQ(ProgramPage(port, 0x1000, std::span<const Byte, 16>(page.data(), 16)).error,
              LinkError::NotOpen);
    EXPECT_EQ(StreamWrite(port, 0x1080, page).error, LinkError::NotOpen);
    EXPECT_EQ(ReadFlashFrame(port, 0, 16, kFlashReadWait).link.error, LinkError::NotOpen);
    EXPECT_LT(MillisecondsSince(start), 500);  // the config erase alone would wait 1000 ms
}

// A short answer is a time-out; a whole answer that does not echo the frame is garbled; an
// echo after a few stray bytes is found where the wait allows it.
TEST_F(ModuleCommandsTest, ReadAnswersAreJudged) {
    const Bytes frame = SpiReadFrame(0x000010, 4);
    Bytes answer = frame;
    answer.resize(frame.size());
    std::copy_n(Bytes{0x11, 0x22, 0x33, 0x44}.begin(), 4, answer.begin() + 8);
    Bytes otherAddress = answer;
    otherAddress[7] = 0x20;
    Bytes stray = {0xC0, 0x06, 0x04, 0x07};
    stray.insert(stray.end(), answer.begin(), answer.end());
    struct Case {
        const char* name;
        ReadWait wait;
        Bytes sent;
        LinkError error;
    };
    const Case cases[] = {
        {"whole", kFlashReadWait, answer, LinkError::None},
        {"short", kFlashReadWait, Bytes(answer.begin(), answer.end() - 1), LinkError::TimedOut},
        {"silent", kFlashReadWait, {}, LinkError::TimedOut},
        {"another address", kFlashReadWait, otherAddress, LinkError::Garbled},
        {"stray bytes first, strict", kFlashReadWait, stray, LinkError::Garbled},
        {"stray bytes first, passed over", kConfigReadWait, stray, LinkError::None},
    };
    for (const Case& c : cases) {
        std::thread module = Module(frame.size(), c.sent);
        const ReadAnswer read = ReadFlashFrame(port_, 0x000010, 4, c.wait);
        module.join();
        EXPECT_EQ(received_, frame) << c.name;
        EXPECT_EQ(read.link.error, c.error) << c.name << ": " << Describe(read.link);
        if (c.error == LinkError::None) {
            EXPECT_EQ(Bytes(read.Data().begin(), read.Data().end()),
                      (Bytes{0x11, 0x22, 0x33, 0x44}))
                << c.name;
        }
        port_.PurgeInput();
    }
}

TEST_F(ModuleCommandsTest, WritesSendTheirFramesWhole) {
    const Bytes data = {0xA1, 0xA2, 0xA3};
    std::thread module = Module(5 + 9 + 3, {});
    EXPECT_TRUE(StreamWrite(port_, 0x0010F0, data).ok());
    module.join();
    EXPECT_EQ(received_, (Bytes{0xC0, 0x06, 0x05, 0x03, 0x06, 0xC0, 0x06, 0x09, 0x08, 0x00, 0x10,
                                0xF0, 0x00, 0x03, 0xA1, 0xA2, 0xA3}));

    module = Module(4, {});
    const auto start = Clock::now();
    EXPECT_TRUE(EnterProgramMode(port_, 50).ok());
    EXPECT_GE(MillisecondsSince(start), 50);
    module.join();
    EXPECT_EQ(received_, (Bytes{0xC0, 0x06, 0x04, 0x01}));
}

}  // namespace
}  // namespace pellrun
