// The module in-process, driven over its pty by a plain client with hand-written frames.
#include "sim/virtual_module.h"
#include "sim/flash_chip.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "tests/sim/line_client.h"

namespace zelmo {
namespace {

using namespace zelmo::testing;  // the client and the hand-written frames
using ::testing::HasSubstr;

// Differs from the mode query in its last byte only, 01 in place of 00, and unlike the query gets
// no answer.
const Bytes kModeWrite = {0xC0, 0x06, 0x04, 0x01};
// The length 0x17 is 23: 8 head bytes and room for 15 data bytes. The address is 0x000001, so the
// first byte of the configuration block isn't part of the answer.
const Bytes kConfigRead = Concat({{0xC0, 0x06, 0x17, 0x02, 0x03, 0x00, 0x00, 0x01}, Bytes(15, 0)});
// The device-settings defaults as the first configuration copy.
const Bytes kConfigBlock = {0xBB, 0xB8, 0x01, 0x00, 0x01, 0x01, 0x00, 0x00,
                            0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
// Programs the full 16 bytes at address 0, so the length is 8 + 16 = 24, or 0x18. Byte 7 is the
// low address byte, which a test can change to aim at another copy.
const Bytes kConfigWrite = Concat({{0xC0, 0x06, 0x18, 0x03, 0x02, 0x00, 0x00, 0x00}, kConfigBlock});
// The segment number 240 is the 0xF0 in the sixth byte, and the last two bytes are the CRC, so
// changing the number means changing those too.
const Bytes kPlay240 = {0x01, 0x06, 0x00, 0x04, 0x00, 0xF0, 0xC8, 0x4F};

// A running module and a client on its line.
struct Served {
    // `client` stays null when the module fails to start. Being the last member, it's destroyed
    // before the module it talks to.
    explicit Served(Options options = {}) : module(std::move(options)) {
        started = module.Start();
        if (started) client = std::make_unique<LineClient>(module.PortPath());
    }
    // Sends, and collects up to `count` bytes of answer (none expected: count 0 waits a while).
    Bytes Exchange(const Bytes& frame, std::size_t count, int ms = 400) {
        client->Send(frame);
        // With a count of 0 it still asks for one byte, so an unexpected answer shows up as a
        // result that isn't empty. That wait is 150 ms whatever `ms` says.
        return client->Receive(count == 0 ? 1 : count, count == 0 ? 150 : ms);
    }
    VirtualModule module;
    bool started = false;
    std::unique_ptr<LineClient> client;
};

// In strict mode the module records breaches of the protocol in `Violations`. Without it that list
// stays empty even when a command is refused.
Options Strict() {
    Options options;
    options.strict = true;
    return options;
}

TEST(VirtualModule, HandshakeTakesThePreambleSilentlyAndAnswersTheModeQuery) {
    // The mode query carries no device address, so a module with address 7 must answer just as one
    // with address 1.
    for (int deviceId : {1, 7}) {
        Options options;
        options.deviceId = deviceId;
        Served s(options);
        ASSERT_TRUE(s.started);
        ASSERT_TRUE(s.client->IsOpen());
        EXPECT_TRUE(s.Exchange(kPreamble, 0).empty()) << "device " << deviceId;
        // Asks for far more than the 4 bytes expected, so that surplus bytes would be noticed. The
        // price is waiting out the full 300 ms.
        EXPECT_EQ(s.Exchange(kModeQuery, 127, 300), kModeAnswer);
        EXPECT_EQ(s.module.HandshakeCount(), 1);
    }
}

TEST(VirtualModule, ModeWriteGetsNoAnswer) {
    Served s;
    EXPECT_TRUE(s.Exchange(kModeWrite, 0).empty());
}

TEST(VirtualModule, ConfigReadAnswersEchoThenFlashBytes) {
    Served s;
    // Puts the block into the flash directly, without write enables or frames on the line, so the
    // test depends on the read alone.
    s.module.WriteFlash(0, kConfigBlock);
    // 23 bytes are the 8 of the echoed head plus 15 of data. The data is compared from the block's
    // second byte on because the read starts at address 1.
    const Bytes answer = s.Exchange(kConfigRead, 23);
    ASSERT_EQ(answer.size(), 23u);
    EXPECT_EQ(Bytes(answer.begin(), answer.begin() + 8),
              Bytes(kConfigRead.begin(), kConfigRead.begin() + 8));
    EXPECT_EQ(Bytes(answer.begin() + 8, answer.end()),
              Bytes(kConfigBlock.begin() + 1, kConfigBlock.end()));
}

TEST(VirtualModule, ReadAnswerHasTheFrameLength) {
    Served s;
    s.module.WriteFlash(0x123456, {0xA1, 0xA2});
    // The length 0x0A asks for 2 data bytes. The two zeros at the end are filler that the answer
    // replaces with A1 A2.
    const Bytes frame = {0xC0, 0x06, 0x0A, 0x02, 0x03, 0x12, 0x34, 0x56, 0x00, 0x00};
    EXPECT_EQ(s.Exchange(frame, 16),
              (Bytes{0xC0, 0x06, 0x0A, 0x02, 0x03, 0x12, 0x34, 0x56, 0xA1, 0xA2}));
}

// The request is filled up with zeros to the length of its answer. A `dataCount` above 247 would
// overflow the one-byte length, as 8 + 247 is 255.
Bytes ReadFrame(std::uint32_t address, std::size_t dataCount) {
    Bytes frame = {0xC0,
                   0x06,
                   static_cast<std::uint8_t>(8 + dataCount),
                   0x02,
                   0x03,
                   static_cast<std::uint8_t>(address >> 16),
                   static_cast<std::uint8_t>(address >> 8),
                   static_cast<std::uint8_t>(address)};
    frame.resize(8 + dataCount, 0x00);
    return frame;
}

// Every address and every length up to the 247 bytes a frame can carry: the answer is as long
// as the frame, echoes its first 8 bytes, then holds the flash from the address on.
TEST(VirtualModule, ReadAnswersAtEveryAddressAndLength) {
    Served s;
    Bytes pattern(kFlashSize);
    // The product with 7 alone would repeat every 256 bytes. The other two terms shift the pattern
    // from page to page, so data from a wrong page is noticed: byte 0 is 0, byte 0x100 is 13 and
    // byte 0x10000 is 1.
    for (std::size_t i = 0; i < pattern.size(); ++i)
        pattern[i] = static_cast<std::uint8_t>(i * 7 + (i >> 8) * 13 + (i >> 16));
    s.module.WriteFlash(0, pattern);
    // The cases cover the edges: reads that cross a 0x1000 or a page boundary, 0x7FFF09 with 247
    // bytes, which ends exactly on 0x7FFFFF, and a count of 0, where the answer is just the echoed
    // head.
    const struct {
        std::uint32_t address;
        std::size_t count;
    } cases[] = {{0x000000, 247}, {0x000001, 15},  {0x000FFF, 2}, {0x0010F0, 247}, {0x0100FF, 1},
                 {0x3FFFFF, 100}, {0x7FFF09, 247}, {0x7FFFFF, 1}, {0x123456, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(Hex24(c.address) + " x " + std::to_string(c.count));
        const Bytes frame = ReadFrame(c.address, c.count);
        // Asks for one byte more than expected, so an answer that is too long fails the size
        // check.
        const Bytes answer = s.Exchange(frame, frame.size() + 1, 400);
        ASSERT_EQ(answer.size(), frame.size());
        EXPECT_EQ(Bytes(answer.begin(), answer.begin() + 8),
                  Bytes(frame.begin(), frame.begin() + 8));
        EXPECT_EQ(Bytes(answer.begin() + 8, answer.end()),
                  Bytes(pattern.begin() + c.address, pattern.begin() + c.address + c.count));
    }
    // Reads change nothing.
    EXPECT_EQ(s.module.Flash(), pattern);
}

TEST(VirtualModule, ReadFaultsTouchOnlyTheirAnswers) {
    const Bytes frame = ReadFrame(0x002000, 247);
    // The undamaged answer: the head echoed and 247 erased bytes, 255 in all. The damaged versions
    // below are derived from it.
    const Bytes whole = Concat({Bytes(frame.begin(), frame.begin() + 8), Bytes(247, 0xFF)});
    Bytes corrupted = whole;
    // Byte 5 belongs to the echoed address, so this fault damages the echo. It turns 0x00 into
    // 0xFF.
    corrupted[5] = static_cast<std::uint8_t>(~corrupted[5]);
    Bytes flipped = whole;
    // Byte 8 is the first data byte. Here the echo stays right and the data is wrong, 0x00 instead
    // of 0xFF, so a client that checks just the echo wouldn't notice.
    flipped[8] = static_cast<std::uint8_t>(~flipped[8]);
    const Bytes short1(whole.begin(), whole.end() - 1);
    // The number in a fault is the read answer it applies to, counted from 1. ReadDrop with 2
    // shortens the second answer alone, ReadDropFrom with 2 the second and those after it.
    const struct {
        Fault fault;
        Bytes answers[3];
    } cases[] = {
        {{FaultKind::ReadDrop, 2}, {whole, short1, whole}},
        {{FaultKind::ReadDropFrom, 2}, {whole, short1, short1}},
        {{FaultKind::ReadCorrupt, 1}, {corrupted, whole, whole}},
        {{FaultKind::ReadFlip, 3}, {whole, whole, flipped}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.fault.kind));
        Options options;
        options.faults = {c.fault};
        Served s(options);
        // The same request is sent three times to one module, because the fault counts the answers
        // since the start.
        for (const Bytes& expected : c.answers)
            EXPECT_EQ(s.Exchange(frame, whole.size(), 300), expected);
        // The handshake is no read answer.
        EXPECT_EQ(s.Exchange(kModeQuery, 4, 300), kModeAnswer);
    }
}

TEST(VirtualModule, ConfigWriteSequenceProgramsTheBlock) {
    Served s(Strict());
    // Zeros make the erase visible: bytes that were never programmed must read 0xFF at the end,
    // not 0x00.
    s.module.WriteFlash(0, Bytes(64, 0x00));
    // Write enables sent in a row are allowed and do no harm, even in strict mode.
    s.client->Send(Concat({kModeWrite, kWriteEnable, kWriteEnable, kWriteEnable}));
    s.client->Send({0xC0, 0x06, 0x07, 0x07, 0x00, 0x00, 0x00});
    // The programs may follow only after this answer, since a frame sent during the erase would be
    // a violation.
    EXPECT_EQ(s.client->Receive(4, 300), (Bytes{0xC0, 0x06, 0x04, 0x07}));
    // The three copies lie 16 bytes apart, and each program needs a write enable of its own.
    for (int copy : {0x00, 0x10, 0x20}) {
        Bytes frame = kConfigWrite;
        frame[7] = static_cast<std::uint8_t>(copy);
        s.client->Send(Concat({kWriteEnable, frame}));
    }
    EXPECT_EQ(s.Exchange(kConfigRead, 23).size(), 23u);  // everything before has been taken
    for (std::uint32_t copy : {0x00u, 0x10u, 0x20u})
        EXPECT_EQ(s.module.FlashAt(copy, 16), kConfigBlock);
    // The 16 bytes after the last copy were erased with the sector and must not have been touched
    // by the programs.
    EXPECT_EQ(s.module.FlashAt(0x30, 16), Bytes(16, 0xFF));
    EXPECT_THAT(s.module.Violations(), ::testing::IsEmpty());
}

TEST(VirtualModule, StreamWriteTakesItsDataInAnyNumberOfPieces) {
    Served s(Strict());
    Bytes data(256);
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<std::uint8_t>(i);
    // These four bytes are exactly a mode query. The module must go by the announced length of 256
    // and not look for frames inside the data.
    data[10] = 0xC0;  // frame-like bytes inside the data stay data
    data[11] = 0x06;
    data[12] = 0x04;
    data[13] = 0x00;
    s.client->Send(Concat({kWriteEnable, StreamHeader(0x2100, 256)}));
    // The first piece ends after C0 06, in the middle of the bytes that look like a frame.
    s.client->Send(Bytes(data.begin(), data.begin() + 12));
    s.client->Send(Bytes(data.begin() + 12, data.begin() + 200));
    s.client->Send(Bytes(data.begin() + 200, data.end()));
    EXPECT_EQ(s.Exchange(kModeQuery, 4), kModeAnswer);
    EXPECT_EQ(s.module.FlashAt(0x2100, 256), data);
    // Counts the real query alone. A 2 would mean that the one inside the data had been taken for
    // a handshake.
    EXPECT_EQ(s.module.HandshakeCount(), 1);
    EXPECT_THAT(s.module.Violations(), ::testing::IsEmpty());
}

TEST(VirtualModule, StreamWriteWhoseDataStopsIsGivenUp) {
    Served s(Strict());
    // Announces 256 bytes but sends 100, so the module is left waiting for 156 more.
    s.client->Send(Concat({kWriteEnable, StreamHeader(0x2100, 256), Bytes(100, 0x00)}));
    // The pause has to outlast the module's patience. Sent at once, the next frame would be taken
    // as more of the missing data.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(s.Exchange(Concat({kPreamble, kModeQuery}), 4), kModeAnswer);
    // What had arrived stays programmed, and the byte behind it is still erased.
    EXPECT_EQ(s.module.FlashAt(0x2100, 101), Concat({Bytes(100, 0x00), {0xFF}}));
    EXPECT_THAT(s.module.Violations(), ::testing::ElementsAre(HasSubstr("stopped short")));
}

TEST(VirtualModule, EraseAnswersOnceItsBusyTimeHasPassed) {
    Options options;
    options.eraseMs = 150;
    Served s(options);
    s.module.WriteFlash(0x1000, Bytes(16, 0x00));
    s.client->Send(kWriteEnable);
    // Taken just before the erase is sent, so the measured time includes the whole busy time. The
    // bound below allows 10 ms less than the 150 configured.
    const auto sent = std::chrono::steady_clock::now();
    EXPECT_EQ(s.Exchange(kEraseSector1, 4, 2000), (Bytes{0xC0, 0x06, 0x04, 0x07}));
    EXPECT_GE(std::chrono::steady_clock::now() - sent, std::chrono::milliseconds(140));
    EXPECT_EQ(s.module.FlashAt(0x1000, 16), Bytes(16, 0xFF));
}

TEST(VirtualModule, PlayRequestToItsAddressIsEchoedAndLogged) {
    Served s;
    EXPECT_EQ(s.Exchange(kPlay2, 8), kPlay2);
    EXPECT_EQ(s.Exchange(kPlay240, 8), kPlay240);
    // The segments are kept in the order in which they were requested.
    EXPECT_EQ(s.module.PlayedSegments(), (std::vector<int>{2, 240}));
    bool logged = false;
    for (const Event& event : s.module.Events())
        logged = logged || event.meaning == "play segment 2";
    EXPECT_TRUE(logged);
}

TEST(VirtualModule, RequestsWithABadCrcOrForAnotherAddressGetNothing) {
    Options options;
    options.deviceId = 3;
    Served s(options);
    const Bytes playToAddress1 = kPlay2;
    // The address 3 fits this module, so the wrong CRC is the only reason left to ignore the
    // request.
    const Bytes badCrc = {0x03, 0x06, 0x00, 0x04, 0x00, 0x02, 0x00, 0x00};
    EXPECT_TRUE(s.Exchange(playToAddress1, 0).empty());
    EXPECT_TRUE(s.Exchange(badCrc, 0).empty());
    EXPECT_THAT(s.module.PlayedSegments(), ::testing::IsEmpty());
    // Still in step with the line afterwards.
    EXPECT_EQ(s.Exchange(kModeQuery, 4), kModeAnswer);
}

TEST(VirtualModule, AnUnsupportedFunctionGetsTheIllegalFunctionException) {
    Served s(Strict());
    const Bytes readHolding = {0x01, 0x03, 0x00, 0x00, 0x00, 0x01, 0x84, 0x0A};
    EXPECT_EQ(s.Exchange(readHolding, 5), (Bytes{0x01, 0x83, 0x01, 0x80, 0xF0}));
    // Taken as one request of eight bytes, so the line is still in step.
    EXPECT_THAT(s.module.Violations(), ::testing::IsEmpty());
    EXPECT_EQ(s.Exchange(kPlay2, 8), kPlay2);
}

TEST(VirtualModule, ABroadcastIsCarriedOutAndNotAnswered) {
    Served s;
    const Bytes broadcast = {0x00, 0x06, 0x00, 0x04, 0x00, 0x03, 0x89, 0xDB};
    s.client->Send(broadcast);
    // The echo of the next request shows that the broadcast was taken first.
    EXPECT_EQ(s.Exchange(kPlay2, 8), kPlay2);
    EXPECT_EQ(s.module.PlayedSegments(), (std::vector<int>{3, 2}));
}

TEST(VirtualModule, ResynchronisesAfterUnknownBytes) {
    Served s(Strict());
    // Three stray bytes stand in front of a good query. The module has to skip them and still find
    // the frame.
    EXPECT_EQ(s.Exchange(Concat({{0x55, 0xAA, 0x00}, kModeQuery}), 4), kModeAnswer);
    // The stray bytes are reported once as a group, not byte by byte.
    EXPECT_THAT(s.module.Violations(), ::testing::ElementsAre(HasSubstr("unknown")));
}

// One scenario: frames sent one after another, and a part of the text of the violation they must
// cause.
struct ViolationCase {
    const char* name;
    std::vector<Bytes> frames;
    const char* violation;
};

TEST(VirtualModule, StrictModeReportsEachViolation) {
    const Bytes programAt10 = {0xC0, 0x06, 0x0A, 0x03, 0x02, 0x00, 0x00, 0x10, 0x12, 0x34};
    // Two bytes from 0x0000FF: the second would land at 0x000100, in the next 256-byte page. The
    // stream write case does the same with 32 bytes from 0x10F0, past 0x1100.
    const Bytes programAcross = {0xC0, 0x06, 0x0A, 0x03, 0x02, 0x00, 0x00, 0xFF, 0x00, 0x00};
    // Programming can only turn ones into zeros. In the case of bits not erased, 0x10 already
    // holds 0x12, and writing 0xFF there asks for ones that only an erase can bring back.
    const ViolationCase cases[] = {
        {"program without write enable", {programAt10}, "program without write enable"},
        {"stream write without write enable",
         {StreamHeader(0x1000, 2), {1, 2}},
         "program without write enable"},
        {"erase without write enable", {kEraseSector1}, "erase without write enable"},
        {"page program across a page", {kWriteEnable, programAcross}, "crosses a page"},
        {"stream write across a page",
         {kWriteEnable, StreamHeader(0x10F0, 32), Bytes(32, 0)},
         "crosses a page"},
        {"bits that are not erased",
         {kWriteEnable,
          programAt10,
          kWriteEnable,
          {0xC0, 0x06, 0x09, 0x03, 0x02, 0x00, 0x00, 0x10, 0xFF}},
         "not erased"},
        {"frame while the erase is busy", {kWriteEnable, kEraseSector1, kWriteEnable}, "busy"},
        {"unknown command", {{0xC0, 0x06, 0x04, 0x09}}, "unknown frame"},
        {"unknown bytes", {{0x99}, kModeWrite}, "unknown frame"},
    };
    for (const ViolationCase& c : cases) {
        SCOPED_TRACE(c.name);
        Options options = Strict();
        // Long enough that the write enable sent right behind the erase still meets a busy flash.
        options.eraseMs = 300;
        Served s(options);
        for (const Bytes& frame : c.frames)
            s.client->Send(frame);
        // The bytes received don't matter here. The call gives the module up to 150 ms to take the
        // frames in.
        s.client->Receive(4, 150);
        EXPECT_THAT(s.module.Violations(), ::testing::Contains(HasSubstr(c.violation)));
    }
}

TEST(VirtualModule, RefusedProgramLeavesTheFlashAlone) {
    Served s;
    // Neither this program nor the stream write after it has a write enable, so both must be
    // refused.
    s.client->Send({0xC0, 0x06, 0x09, 0x03, 0x02, 0x00, 0x00, 0x10, 0x00});
    s.client->Send(Concat({StreamHeader(0x20, 2), {0x00, 0x00}}));
    // The two data bytes of the refused stream write must still be consumed, or they would disturb
    // this query.
    EXPECT_EQ(s.Exchange(kModeQuery, 4), kModeAnswer);
    EXPECT_EQ(s.module.FlashAt(0, 0x30), Bytes(0x30, 0xFF));
    EXPECT_THAT(s.module.Violations(), ::testing::IsEmpty());  // not strict: nothing recorded
}

TEST(VirtualModule, FaultSilentAnswersNothing) {
    Options options;
    // Silent takes no number, so the 0 has no meaning here.
    options.faults = {{FaultKind::Silent, 0}};
    Served s(options);
    s.module.WriteFlash(0, kConfigBlock);
    EXPECT_TRUE(s.Exchange(Concat({kPreamble, kModeQuery}), 0).empty());
    EXPECT_TRUE(s.Exchange(kConfigRead, 0).empty());
    EXPECT_TRUE(s.Exchange(kPlay2, 0).empty());
}

TEST(VirtualModule, FaultWrongHandshakeAnswersWithoutC006) {
    Options options;
    options.faults = {{FaultKind::WrongHandshake, 0}};
    Served s(options);
    const Bytes answer = s.Exchange(kModeQuery, 127, 300);
    ASSERT_GE(answer.size(), 2u);
    // Looks at the first two bytes alone, because a client recognises a handshake answer by them
    // and the rest of the wrong answer is left open.
    EXPECT_FALSE(answer[0] == 0xC0 && answer[1] == 0x06);
}

TEST(VirtualModule, FaultAnswerFromNthQuery) {
    Options options;
    // The number is the first query to be answered: the first two go unanswered, the third and
    // later ones don't.
    options.faults = {{FaultKind::AnswerFromNth, 3}};
    Served s(options);
    EXPECT_TRUE(s.Exchange(Concat({kPreamble, kModeQuery}), 0).empty());
    EXPECT_TRUE(s.Exchange(Concat({kPreamble, kModeQuery}), 0).empty());
    EXPECT_EQ(s.Exchange(Concat({kPreamble, kModeQuery}), 4), kModeAnswer);
    EXPECT_EQ(s.Exchange(kModeQuery, 4), kModeAnswer);
    // Queries that got no answer are counted as well.
    EXPECT_EQ(s.module.HandshakeCount(), 4);
}

TEST(VirtualModule, FaultShortConfigAnswerGives22Bytes) {
    Options options;
    options.faults = {{FaultKind::ShortConfigAnswer, 0}};
    Served s(options);
    // One byte less than the 23 of a full answer. Asking for 23 makes the call wait out its time
    // and return what came.
    EXPECT_EQ(s.Exchange(kConfigRead, 23, 300).size(), 22u);
}

TEST(VirtualModule, FaultDropCorruptOrBlankTheNthByte) {
    // Byte 9 is the mode query's C0 (after the 8-byte preamble); byte 12 its last.
    for (FaultKind kind : {FaultKind::DropByte, FaultKind::CorruptByte, FaultKind::BlankByte}) {
        // Positions count from 1 over the bytes the module receives. Hitting the first and the
        // last byte of the query covers damage at both ends of a frame.
        for (int n : {9, 12}) {
            SCOPED_TRACE(std::to_string(n) + " fault " + std::to_string(static_cast<int>(kind)));
            Options options;
            options.faults = {{kind, n}};
            Served s(options);
            EXPECT_TRUE(s.Exchange(Concat({kPreamble, kModeQuery}), 0).empty());
            // A damaged query must not be counted as a handshake either.
            EXPECT_EQ(s.module.HandshakeCount(), 0);
            // Only that one byte: the next query is answered.
            EXPECT_EQ(s.Exchange(Concat({kPreamble, kModeQuery}), 4, 500), kModeAnswer);
        }
    }
}

TEST(VirtualModule, FaultHangUpMidTransfer) {
    Options options;
    options.faults = {{FaultKind::HangUpMidTransfer, 100}};
    Served s(options);
    // The count of the fault runs over the data of the write, not over the write enable and the
    // header, as exactly 100 data bytes land in the flash.
    s.client->Send(Concat({kWriteEnable, StreamHeader(0x3000, 256)}));
    s.client->Send(Bytes(256, 0x00));
    // No answer is expected. The client has to read from the line to notice that the other end is
    // gone.
    s.client->Receive(1, 500);
    EXPECT_TRUE(s.client->HungUp());
    EXPECT_TRUE(s.module.HungUp());
    EXPECT_EQ(s.module.FlashAt(0x3000, 100), Bytes(100, 0x00));
    // 0x3064 is 0x3000 plus 100, and 156 is what remains of the 256 bytes.
    EXPECT_EQ(s.module.FlashAt(0x3064, 156), Bytes(156, 0xFF));
}

TEST(VirtualModule, PacingDeliversAtWireTime) {
    Options options;
    options.pace = true;
    // A byte takes 10 bits on the wire, so 23 bytes out and 23 back last about 48 ms. The bound
    // below is 40.
    options.baud = 9600;  // about 1 ms a byte
    Served s(options);
    const auto sent = std::chrono::steady_clock::now();
    EXPECT_EQ(s.Exchange(kConfigRead, 23, 2000).size(), 23u);
    // 23 bytes each way; generous lower bound only.
    EXPECT_GE(std::chrono::steady_clock::now() - sent, std::chrono::milliseconds(40));
}

TEST(VirtualModule, LogHoldsOneJsonLinePerEvent) {
    const std::string log = ::testing::TempDir() + "zelmo_log_test.jsonl";
    {
        // The module lives in this block alone, so the log is finished before it is read.
        Options options = Strict();
        options.logPath = log;
        Served s(options);
        s.Exchange(kPlay2, 8);
        s.Exchange(Concat({kWriteEnable, kEraseSector1}), 4);
        s.Exchange({0xC0, 0x06, 0x07, 0x07, 0x00, 0x20, 0x00}, 4);
    }
    std::ifstream in(log);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    std::remove(log.c_str());
    // Two lines for the play request and its echo, three for the write enable, the erase and its
    // answer, and two for the refused erase.
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_THAT(lines[0], HasSubstr("\"direction\":\"in\",\"bytes\":\"01 06 00 04 00 02 49 CA\","
                                    "\"meaning\":\"play segment 2\""));
    EXPECT_THAT(lines[1], HasSubstr("\"direction\":\"out\""));
    EXPECT_THAT(lines[3], HasSubstr("sector erase 0x001000"));
    EXPECT_THAT(lines[5], HasSubstr("erase without write enable at 0x002000"));
    for (const auto& line : lines)
        EXPECT_THAT(line, ::testing::StartsWith("{\"time_ms\":"));
}

TEST(VirtualModule, LinkPointsToTheSlaveUntilStop) {
    const std::string link = ::testing::TempDir() + "zelmo_link_test";
    Options options;
    options.linkPath = link;
    VirtualModule module(options);
    ASSERT_TRUE(module.Start());
    // With a link configured, `PortPath` gives the link, while `SlavePath` gives the pty behind
    // it.
    EXPECT_EQ(module.PortPath(), link);
    char target[256] = {};
    ASSERT_GT(::readlink(link.c_str(), target, sizeof target - 1), 0);
    EXPECT_EQ(module.SlavePath(), target);
    module.Stop();
    EXPECT_NE(::access(link.c_str(), F_OK), 0);
    module.Stop();  // twice is fine
}

TEST(VirtualModule, StopIsPromptWhileAnEraseAnswerIsPending) {
    Options options;
    // Longer than the 2 seconds allowed below, so a `Stop` that waited for the erase to end would
    // fail the test.
    options.eraseMs = 5000;
    VirtualModule module(options);
    ASSERT_TRUE(module.Start());
    LineClient client(module.PortPath());
    client.Send(Concat({kWriteEnable, kEraseSector1}));
    // Gives the module time to take in the erase, so that its answer is pending when `Stop` is
    // called.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const auto before = std::chrono::steady_clock::now();
    module.Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(2));
}

TEST(VirtualModule, ExchangeUnplugsThenPlugsInANewModuleHoldingTheOldData) {
    Served s(Strict());
    ASSERT_TRUE(s.started);
    // The wait of 150 ms for an answer that doesn't come is what lets the write land before the
    // flash is read.
    s.Exchange(Concat({kWriteEnable, StreamHeader(0x2000, 1), {0x01}}), 0);
    ASSERT_EQ(s.module.FlashAt(0x2000, 1), Bytes{0x01});

    s.module.Unplug();
    EXPECT_FALSE(s.module.Attached());
    EXPECT_TRUE(s.Exchange(kModeQuery, 127, 300).empty());
    // A stream write begun while unplugged: nothing of it lands, now or after the plug-in.
    s.Exchange(Concat({kWriteEnable, StreamHeader(0x2001, 4), {0x02, 0x03}}), 0);
    // After an unplug `FlashAt` still shows the flash of the module that left, until the next one
    // is plugged in.
    EXPECT_EQ(s.module.FlashAt(0x2000, 2), (Bytes{0x01, 0xFF}));  // the module as it left

    s.module.PlugIn();
    EXPECT_EQ(s.module.ModuleNumber(), 2);
    EXPECT_EQ(s.Exchange(kModeQuery, 127, 300), kModeAnswer);
    EXPECT_EQ(s.module.FlashAt(0x2000, 1), Bytes{0xFF});  // the start image: erased
    // No write-enable latch is inherited: a program without one is refused (a violation).
    s.Exchange(Concat({StreamHeader(0x3000, 1), {0x07}}), 0);
    // The write enable sent while no module was attached must not count for the new one, so this
    // byte stays erased.
    EXPECT_EQ(s.module.FlashAt(0x3000, 1), Bytes{0xFF});
    // The one entry is the program without write enable. The bytes sent during the unplugged time
    // add none.
    EXPECT_EQ(s.module.Violations().size(), 1u);
    s.Exchange(Concat({kWriteEnable, StreamHeader(0x3000, 2), {0xAB, 0xCD}}), 0);
    EXPECT_EQ(s.module.FlashAt(0x3000, 2), (Bytes{0xAB, 0xCD}));
}

// Pulled once it has answered its second erase: the third gets no answer; a new module is
// plugged in the given time later and answers as a fresh one.
TEST(VirtualModule, FaultPullAfterEraseThenAReplug) {
    Options options = Strict();
    options.faults = {{FaultKind::PullAfterErase, 2}};
    options.replugMs = 300;
    Served s(options);
    ASSERT_TRUE(s.started);
    for (int erase = 1; erase <= 2; ++erase) {
        s.client->Send(kWriteEnable);
        EXPECT_EQ(s.Exchange(kEraseSector1, 4, 2000), (Bytes{0xC0, 0x06, 0x04, 0x07}));
    }
    const auto pulled = std::chrono::steady_clock::now();
    s.client->Send(kWriteEnable);
    EXPECT_TRUE(s.Exchange(kEraseSector1, 4, 200).empty());
    EXPECT_EQ(s.module.ModuleNumber(), 1);
    Bytes answer;
    while (answer.empty() && std::chrono::steady_clock::now() - pulled < std::chrono::seconds(5))
        answer = s.Exchange(kModeQuery, 127, 100);
    // A slow machine may hand the new module queries that were sent before it was plugged in:
    // each is answered, so the answers can arrive several at once.
    ASSERT_FALSE(answer.empty());
    ASSERT_EQ(answer.size() % kModeAnswer.size(), 0u);
    for (std::size_t at = 0; at < answer.size(); at += kModeAnswer.size())
        EXPECT_EQ(Bytes(answer.begin() + static_cast<std::ptrdiff_t>(at),
                        answer.begin() + static_cast<std::ptrdiff_t>(at + kModeAnswer.size())),
                  kModeAnswer);
    EXPECT_GE(std::chrono::steady_clock::now() - pulled, std::chrono::milliseconds(250));
    EXPECT_EQ(s.module.ModuleNumber(), 2);
    EXPECT_TRUE(s.module.Violations().empty());
}

TEST(VirtualModule, ANewModuleStartsFromTheLoadedImage) {
    const std::string image = ::testing::TempDir() + "exchange-old-data.bin";
    // 0x1100 bytes reach just past 0x1000, so the image covers the start of the sector that the
    // test erases.
    std::ofstream(image, std::ios::binary) << std::string(0x1100, '\x5A');
    Options options = Strict();
    options.imagePath = image;
    Served s(options);
    ASSERT_TRUE(s.started);
    // Erases part of the first module, so its flash differs from the image. If the new module took
    // over that flash, the check below would read 0xFF instead of 0x5A.
    s.Exchange(Concat({kWriteEnable, kEraseSector1}), 4);
    s.module.Unplug();
    s.module.PlugIn();
    EXPECT_EQ(s.module.FlashAt(0x1000, 2), (Bytes{0x5A, 0x5A}));
    std::remove(image.c_str());
}

TEST(VirtualModule, StartFailsOnAnImageItCannotLoad) {
    Options options;
    options.imagePath = ::testing::TempDir() + "zelmo_no_such_image.bin";
    VirtualModule module(options);
    // A missing image makes `Start` return false; the module doesn't begin with an erased flash
    // instead.
    EXPECT_FALSE(module.Start());
}

}  // namespace
}  // namespace zelmo
