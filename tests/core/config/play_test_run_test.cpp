// The play test on a pty: the frame sent, the answer shown and judged.
#include <gtest/gtest.h>

#include <thread>

#include "core/config/play_test.h"
#include "core/link/serial_port.h"
#include "tests/support/pty_pair.h"
#include "tests/support/trace_recorder.h"

namespace pellrun {
namespace {

using Bytes = std::vector<std::uint8_t>;

class PlayTestRun : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(port_.OpenComPort(line_.SlavePath(), 115200)); }
    void TearDown() override { port_.CloseComPort(); }

    // The module's side: takes the 8-byte frame, then answers `answer`.
    PlayTestResult RunAnswering(const Bytes& answer, int address, int segment) {
        std::thread module([&] {
            received_ = line_.Receive(8, 2000);
            if (!answer.empty()) line_.Send(answer);
        });
        PlayTestResult result = RunPlayTest(port_, address, segment);
        module.join();
        return result;
    }

    testing::PtyPair line_;
    SerialPort port_;
    Bytes received_;
};

// Only the request's echo is success; whatever else comes back is shown and named.
TEST_F(PlayTestRun, OnlyTheEchoSucceeds) {
    const Bytes echo = {0x01, 0x06, 0x00, 0x04, 0x00, 0x02, 0x49, 0xCA};
    struct Case {
        const char* name;
        Bytes answer;
        const char* receivedText;
        PlayAnswerCheck check;
        const char* mark;
    };
    const Case cases[] = {
        {"echo", echo, "01 06 00 04 00 02 49 CA ", PlayAnswerCheck::Good, ""},
        {"other slave",
         {0x02, 0x06, 0x00, 0x04, 0x00, 0x02, 0x49, 0xF9},
         "02 06 00 04 00 02 49 F9 ",
         PlayAnswerCheck::Mismatch,
         "应答来自从站 2，请求发往从站 1"},
        {"other register",
         {0x01, 0x06, 0x00, 0x05, 0x00, 0x02, 0x18, 0x0A},
         "01 06 00 05 00 02 18 0A ",
         PlayAnswerCheck::Mismatch,
         "应答的寄存器为 5，应为 4"},
        {"other value",
         {0x01, 0x06, 0x00, 0x04, 0x00, 0x03, 0x88, 0x0A},
         "01 06 00 04 00 03 88 0A ",
         PlayAnswerCheck::Mismatch,
         "应答的数值为 3，应为 2"},
        {"exception",
         {0x01, 0x86, 0x02, 0xC3, 0xA1},
         "01 86 02 C3 A1 ",
         PlayAnswerCheck::Exception,
         "模块拒绝：非法数据地址"},
        {"exception from another slave",
         {0x02, 0x86, 0x02, 0x33, 0xA1},
         "02 86 02 33 A1 ",
         PlayAnswerCheck::Mismatch,
         "应答来自从站 2，请求发往从站 1"},
        {"silence", {}, "无", PlayAnswerCheck::None, "无应答"},
        {"short", {0x01, 0x06, 0x00}, "01 06 00 ", PlayAnswerCheck::Short, "应答不完整"},
        {"bad CRC",
         {0x01, 0x06, 0x00, 0x04, 0x00, 0x02, 0x49, 0xCB},
         "01 06 00 04 00 02 49 CB ",
         PlayAnswerCheck::BadCrc,
         "应答校验错误"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PlayTestResult result = RunAnswering(c.answer, 1, 2);
        EXPECT_EQ(received_, echo);
        EXPECT_EQ(result.sentText, "01 06 00 04 00 02 49 CA ");
        EXPECT_EQ(result.receivedText, c.receivedText);
        EXPECT_EQ(result.check, c.check);
        EXPECT_EQ(PlayAnswerMark(result), c.mark);
        EXPECT_EQ(result.Succeeded(), c.check == PlayAnswerCheck::Good);
    }
}

TEST_F(PlayTestRun, ABroadcastIsSentAndNoAnswerIsAwaited) {
    testing::TraceRecorder trace(port_);
    const PlayTestResult result = RunAnswering({}, 0, 3);
    EXPECT_EQ(received_, (Bytes{0x00, 0x06, 0x00, 0x04, 0x00, 0x03, 0x89, 0xDB}));
    EXPECT_EQ(result.check, PlayAnswerCheck::Broadcast);
    EXPECT_TRUE(result.Succeeded());
    EXPECT_EQ(PlayAnswerMark(result), "已广播（无应答）");
    EXPECT_EQ(result.receivedText, "无");
    EXPECT_EQ(trace.RawLines(), (std::vector<std::string>{"Purge", "W 00 06 00 04 00 03 89 DB"}));
}

TEST_F(PlayTestRun, ReservedAddressesSendNothing) {
    for (const int address : {248, 255}) {
        testing::TraceRecorder trace(port_);
        const PlayTestResult result = RunPlayTest(port_, address, 1);
        EXPECT_EQ(result.check, PlayAnswerCheck::Reserved) << address;
        EXPECT_FALSE(result.Succeeded());
        EXPECT_TRUE(result.sentText.empty());
        EXPECT_TRUE(trace.RawLines().empty()) << address;
    }
    EXPECT_FALSE(IsReservedAddress(247));
}

TEST_F(PlayTestRun, PurgesBeforeWritingAndReadsWithoutPause) {
    line_.Send({0x99, 0x98});  // stale bytes must not be taken for the answer
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    testing::TraceRecorder trace(port_);
    const PlayTestResult result = RunAnswering({}, 1, 1);
    EXPECT_EQ(result.receivedText, "无");
    EXPECT_EQ(trace.RawLines(),
              (std::vector<std::string>{"Purge", "W 01 06 00 04 00 01 09 CB", "R 8"}));
}

}  // namespace
}  // namespace pellrun
