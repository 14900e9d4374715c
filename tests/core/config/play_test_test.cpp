#include "core/config/play_test.h"

#include <gtest/gtest.h>

#include "core/link/serial_port.h"

namespace pellrun {
namespace {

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

TEST(PlayTestClosedPort, AFailedWriteIsNotSentEvenForABroadcast) {
    for (const int address : {1, 0}) {
        SerialPort port;
        const PlayTestResult result = RunPlayTest(port, address, 1);
        EXPECT_EQ(result.receivedCount, -1);
        EXPECT_EQ(result.receivedText, "无");
        EXPECT_EQ(result.check, PlayAnswerCheck::NotSent);
        EXPECT_FALSE(result.Succeeded());
        EXPECT_EQ(PlayAnswerMark(result), "发送失败，请检查设备连接");
    }
}

}  // namespace
}  // namespace pellrun
