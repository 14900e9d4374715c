/*
 * Checks the play test, which sends one 8-byte frame to a module, reads up to 8 bytes back and
 * shows both as hex text with a verdict. Frame building and text are checked without a port. The
 * fixture then joins a real SerialPort to a pseudo terminal whose other end is played by a second
 * thread, so the answer can be right, cut short, missing or damaged. The last test uses a port
 * that was never opened.
 */
#include "core/config/play_test.h"

#include <gtest/gtest.h>

#include <thread>

#include "core/link/serial_port.h"
#include "tests/support/pty_pair.h"
#include "tests/support/trace_recorder.h"

namespace pellrun {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(PlayFrameTest, WorkedFrames) {
    struct Case {
        int address;
        int segment;
        const char* text;
    };
    // The segment is the sixth byte and the last two bytes are the CRC over the six before them.
    // HexText puts a space after every byte, the last one included.
    const Case cases[] = {
        {1, 1, "01 06 00 04 00 01 09 CB "},
        {1, 2, "01 06 00 04 00 02 49 CA "},
        {1, 240, "01 06 00 04 00 F0 C8 4F "},
        {256, 1, "00 06 00 04 00 01 08 1A "},  // only the low 8 bits of the address go out
    };
    for (const Case& c : cases)
        EXPECT_EQ(HexText(PlayFrame(c.address, c.segment)), c.text);
}

TEST(PlayFrameTest, HexTextOfNothingIsEmpty) {
    EXPECT_EQ(HexText({}), "");
}

class PlayTestRun : public ::testing::Test {
  protected:
    // A fatal failure here makes the test framework skip the test body, so no test runs on a port
    // that did not open.
    void SetUp() override { ASSERT_TRUE(port_.OpenComPort(line_.SlavePath(), 115200)); }
    void TearDown() override { port_.CloseComPort(); }

    // The module's side: takes the 8-byte frame, then answers `answer`.
    PlayTestResult RunAnswering(const Bytes& answer, int address, int segment) {
        // The module needs its own thread because RunPlayTest writes and then waits for the answer
        // within one call.
        std::thread module([&] {
            received_ = line_.Receive(8, 2000);
            if (!answer.empty()) line_.Send(answer);
        });
        PlayTestResult result = RunPlayTest(port_, address, segment);
        // Joining first makes received_ safe to read in the test, since the other thread writes
        // it.
        module.join();
        return result;
    }

    testing::PtyPair line_;
    SerialPort port_;
    Bytes received_;
};

TEST_F(PlayTestRun, AnswersAreShownAndMarked) {
    const Bytes echo = {0x01, 0x06, 0x00, 0x04, 0x00, 0x02, 0x49, 0xCA};
    struct Case {
        const char* name;
        Bytes answer;
        const char* receivedText;
        PlayAnswerCheck check;
    };
    // A good answer repeats the sent frame. Missing bytes show as 00, so the three-byte answer is
    // padded to eight, and silence counts as Short too.
    const Case cases[] = {
        {"echo", echo, "01 06 00 04 00 02 49 CA ", PlayAnswerCheck::Good},
        {"short", {0x01, 0x06, 0x00}, "01 06 00 00 00 00 00 00 ", PlayAnswerCheck::Short},
        {"silent", {}, "00 00 00 00 00 00 00 00 ", PlayAnswerCheck::Short},
        {"bad CRC",
         {0x01, 0x06, 0x00, 0x04, 0x00, 0x02, 0x49, 0xCB},
         "01 06 00 04 00 02 49 CB ",
         PlayAnswerCheck::BadCrc},
    };
    for (const Case& c : cases) {
        const PlayTestResult result = RunAnswering(c.answer, 1, 2);
        EXPECT_EQ(received_, echo) << c.name;
        EXPECT_EQ(result.sentText, "01 06 00 04 00 02 49 CA ") << c.name;
        EXPECT_EQ(result.receivedText, c.receivedText) << c.name;
        EXPECT_EQ(result.check, c.check) << c.name;
        EXPECT_EQ(std::string(PlayAnswerMark(result.check)).empty(),
                  c.check == PlayAnswerCheck::Good);
    }
}

TEST_F(PlayTestRun, PurgesBeforeWritingAndReadsWithoutPause) {
    line_.Send({0x99, 0x98});  // stale bytes must not be taken for the answer
    // Gives the stale bytes time to reach the port's input, so that the purge has something to
    // drop.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    testing::TraceRecorder trace(port_);
    const PlayTestResult result = RunAnswering({}, 1, 1);
    EXPECT_EQ(result.receivedText, "00 00 00 00 00 00 00 00 ");
    // The whole list is compared, so another recorded step between the write and the read would
    // fail the test.
    EXPECT_EQ(trace.RawLines(),
              (std::vector<std::string>{"Purge", "W 01 06 00 04 00 01 09 CB", "R 8"}));
}

TEST(PlayTestClosedPort, FailedReadShowsZeros) {
    SerialPort port;
    const PlayTestResult result = RunPlayTest(port, 1, 1);
    EXPECT_EQ(result.receivedCount, -1);
    EXPECT_EQ(result.receivedText, "00 00 00 00 00 00 00 00 ");
    EXPECT_EQ(result.check, PlayAnswerCheck::Short);
}

}  // namespace
}  // namespace pellrun
