// The module's noisy line, its busy flash, its log events and the exchange without a pause,
// in-process over its pty.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <bit>
#include <chrono>
#include <cstdio>

#include "sim/command_line.h"
#include "sim/flash_chip.h"
#include "sim/virtual_module.h"
#include "tests/sim/line_client.h"
#include "tests/support/sim_log.h"

namespace zelmo {
namespace {

using namespace zelmo::testing;  // the client and the hand-written frames
using pellrun::testing::IsEvent;
using pellrun::testing::SimLogFollower;
using pellrun::testing::SimLogLine;
using ::testing::Contains;
using ::testing::HasSubstr;
using namespace std::chrono_literals;

// The third byte of these frames is the length of the whole frame, here 4. The module sends this
// answer when an erase is done, while page programs and stream writes get no answer.
const Bytes kEraseAnswer = {0xC0, 0x06, 0x04, 0x07};

// Builds a page-program frame with an 8-byte head, the address high byte first, then the data. The
// length byte counts head and data, so 16 data bytes give 0x18. It is one byte wide, so data must
// stay at 247 bytes or fewer or the length wraps.
Bytes PageProgram(std::uint32_t address, const Bytes& data) {
    return Concat({{0xC0, 0x06, static_cast<std::uint8_t>(8 + data.size()), 0x03, 0x02,
                    static_cast<std::uint8_t>(address >> 16),
                    static_cast<std::uint8_t>(address >> 8), static_cast<std::uint8_t>(address)},
                   data});
}

// Builds a read request that is already as long as its answer: the 8-byte head plus `count` filler
// bytes, which the module replaces with flash data. `count` may be at most 247, since 8 + 247 =
// 255 is the largest value the length byte holds.
Bytes ReadFrame(std::uint32_t address, std::size_t count) {
    Bytes frame = {0xC0,
                   0x06,
                   static_cast<std::uint8_t>(8 + count),
                   0x02,
                   0x03,
                   static_cast<std::uint8_t>(address >> 16),
                   static_cast<std::uint8_t>(address >> 8),
                   static_cast<std::uint8_t>(address)};
    // Pads to the announced length, so a count of 32 gives a frame of 40 bytes.
    frame.resize(8 + count, 0x00);
    return frame;
}

// The process id keeps test processes that run side by side off each other's logs. Within one
// process the name alone tells logs apart, so two tests must not share one.
std::string LogPath(const std::string& name) {
    return ::testing::TempDir() + "zelmo-" + name + "-" + std::to_string(::getpid()) + ".jsonl";
}

// A module with a client on its line. The client is declared after the module and so is destroyed
// first, which closes its end of the line while the module still exists.
struct Served {
    explicit Served(Options options) : module(std::move(options)) {
        started = module.Start();
        // Without a started module there is no port to open, so `client` stays null and must not
        // be used when `started` is false.
        if (started) client = std::make_unique<LineClient>(module.PortPath());
    }
    VirtualModule module;
    bool started = false;
    std::unique_ptr<LineClient> client;
};

// Sets both the rate and the seed. A fixed seed makes a noisy test repeat the same flips on each
// run.
Options WithNoise(double rate, std::uint64_t seed) {
    Options options;
    options.noise = {rate, seed};
    return options;
}

// Writes `count` zero bytes from 0x2000 in 256-byte stream writes into erased flash, then waits
// until the module has taken them (its answer to a handshake comes after them).
void WriteZeros(Served& s, std::size_t count) {
    // Each chunk needs its own write enable. Starting at 0x2000 and stepping by 256 keeps every
    // chunk inside one page; a count of 4096 makes 16 writes that end at 0x2FFF. A count that is
    // no multiple of 256 is rounded up to whole chunks.
    for (std::size_t done = 0; done < count; done += 256)
        s.client->Send(
            Concat({kWriteEnable, StreamHeader(static_cast<std::uint32_t>(0x2000 + done), 256),
                    Bytes(256, 0x00)}));
    // Stream writes get no answer, so this query is what tells the client that the data before it
    // has been handled.
    s.client->Send(kModeQuery);
    s.client->Receive(4, 2000);
}

// Counts the one bits. In flash that was written with zeros this is the number of bits the noise
// turned over, and as a hit byte has one flipped bit, also the number of bytes hit.
int BitsSet(const Bytes& bytes) {
    int bits = 0;
    for (std::uint8_t b : bytes)
        bits += std::popcount(b);
    return bits;
}

// ---- noise ----

TEST(LineNoise, AtRateOneEveryByteProgrammedOrReadHasExactlyOneBitFlipped) {
    // A rate of 1.0 takes chance out of the test: only which bit flips depends on the seed, not
    // whether one does.
    Served s(WithNoise(1.0, 5));
    ASSERT_TRUE(s.started);
    WriteZeros(s, 256);
    // Programs through the page-program frame as well, since WriteZeros covers just the stream
    // write. The query at the end marks the point where the program has been taken in.
    s.client->Send(Concat({kWriteEnable, PageProgram(0x3000, Bytes(16, 0x00)), kModeQuery}));
    // The handshake answer is expected unaltered even at rate one: the noise falls on programmed
    // data and read answers, which lets queries serve as markers in noisy tests.
    ASSERT_EQ(s.client->Receive(4, 2000), kModeAnswer);
    for (std::uint32_t address : {0x2000u, 0x3000u}) {
        SCOPED_TRACE(Hex24(address));
        for (std::uint8_t byte : s.module.FlashAt(address, 16))  // zeros, each with one bit up
            EXPECT_EQ(std::popcount(byte), 1) << int(byte);
    }
    // Both directions: the read answer (its echo too) arrives with one bit of each byte flipped.
    const Bytes frame = ReadFrame(0x4000, 32);
    // What the answer would be on a quiet line: the 8-byte head echoed, then 32 bytes of 0xFF,
    // because nothing has been written at 0x4000.
    const Bytes sent = Concat({Bytes(frame.begin(), frame.begin() + 8), Bytes(32, 0xFF)});
    s.client->Send(frame);
    const Bytes answer = s.client->Receive(frame.size(), 1000);
    ASSERT_EQ(answer.size(), sent.size());
    // XOR leaves a one where the received bit differs from the expected one. A byte 0xFF that
    // arrives as 0xFB gives 0x04, which has one bit set. The cast is needed because XOR of two
    // bytes yields an int and std::popcount takes unsigned types only.
    for (std::size_t i = 0; i < answer.size(); ++i)
        EXPECT_EQ(std::popcount(static_cast<unsigned>(answer[i] ^ sent[i])), 1) << i;
    // The flash itself is not touched by a noisy read.
    EXPECT_EQ(s.module.FlashAt(0x4000, 32), Bytes(32, 0xFF));
}

TEST(LineNoise, ASeedFlipsTheSameBitsAndAnotherSeedOthers) {
    // Starts a new module on each call, so the noise begins again from its seed and the results of
    // two calls can be compared.
    auto flashAfterWrite = [](std::uint64_t seed) {
        Served s(WithNoise(0.05, seed));
        WriteZeros(s, 4096);
        return s.module.FlashAt(0x2000, 4096);
    };
    const Bytes first = flashAfterWrite(11);
    // Rules out an empty success: without noise both runs with seed 11 would be all zeros and
    // equal. At 0.05 about 205 of the 4096 bytes are hit.
    EXPECT_GT(BitsSet(first), 0);
    EXPECT_EQ(flashAfterWrite(11), first);
    EXPECT_NE(flashAfterWrite(12), first);
}

TEST(LineNoise, HitsAboutTheRateAskedFor) {
    // The fixed seed makes the count the same on each run, so the bounds below cannot fail now and
    // then by chance.
    Served s(WithNoise(0.1, 3));
    WriteZeros(s, 4096);
    // 4096 bytes at 0.1: 410 expected, a standard deviation of 19; the bounds are generous.
    const int hit = BitsSet(s.module.FlashAt(0x2000, 4096));
    // Both bounds lie more than five standard deviations from the expected 410, so they catch a
    // wrong rate, not an unlucky seed.
    EXPECT_GT(hit, 300);
    EXPECT_LT(hit, 520);
}

TEST(LineNoise, ALogNamesItsSeedAndEveryNoisyWrite) {
    const std::string log = LogPath("noise");
    Options options = WithNoise(1.0, 77);
    options.logPath = log;
    {
        // The inner block destroys the module before the log is read, so the follower sees a
        // finished file.
        Served s(options);
        WriteZeros(s, 256);
    }
    SimLogFollower follower(log);
    // The seed is logged so that a noisy run can be repeated from its log.
    const auto seed = follower.WaitFor(IsEvent("noise"), 1s);
    ASSERT_TRUE(seed);
    EXPECT_EQ(seed->meaning, "noise seed 77");
    // `rfind` with position 0 tries the start of the text and nowhere else, which makes this a
    // prefix test.
    const auto data = follower.WaitFor(
        [](const SimLogLine& line) { return line.meaning.rfind("stream data", 0) == 0; }, 1s);
    ASSERT_TRUE(data);
    // At rate one the number of flipped bytes equals the size of the write, so the count in the
    // text is known beforehand.
    EXPECT_THAT(data->meaning, HasSubstr("noise: 256 bytes flipped"));
    std::remove(log.c_str());
}

TEST(LineNoise, ParsesRateAndSeed) {
    const auto plain = ParseNoise("noise=0.001");
    ASSERT_TRUE(plain);
    EXPECT_DOUBLE_EQ(plain->rate, 0.001);
    // The seed is optional in the text. When it is left out the parser reports it as absent and
    // does not fill in a number.
    EXPECT_FALSE(plain->seed);
    const auto seeded = ParseNoise("noise=1e-4:42");
    ASSERT_TRUE(seeded);
    EXPECT_DOUBLE_EQ(seeded->rate, 1e-4);
    EXPECT_EQ(seeded->seed, 42u);
    // The rate must be above 0 and no more than 1. After a colon there must be a whole, unsigned
    // seed with nothing behind it, and a text with another fault's name is not noise at all.
    for (const char* bad : {"noise=", "noise=0", "noise=1.5", "noise=-0.1", "noise=x",
                            "noise=0.1:", "noise=0.1:-3", "noise=0.1:4x", "drop=3"})
        EXPECT_FALSE(ParseNoise(bad)) << bad;

    std::string error;
    // `--fault` carries noise and the other faults alike. The parser sorts them: noise goes to
    // `options.noise`, so `faults` ends up with one entry, the `drop=2`.
    const auto line = ParseCommandLine({"--link", "/tmp/m", "--fault", "noise=0.5:9", "--fault",
                                        "drop=2", "--program-ms", "3", "--idle-ms", "40"},
                                       error);
    ASSERT_TRUE(line) << error;
    EXPECT_DOUBLE_EQ(line->options.noise.rate, 0.5);
    EXPECT_EQ(line->options.noise.seed, 9u);
    ASSERT_EQ(line->options.faults.size(), 1u);
    EXPECT_EQ(line->options.programMs, 3);
    EXPECT_EQ(line->options.idleMs, 40);
}

// ---- a busy flash ----

// Each frame begun while the flash erases or programs is a named violation; a flash command is
// not heard at all, the bridge's own frames are still answered.
TEST(BusyFlash, StrictModeNamesEveryFrameThatArrivesWhileTheFlashIsBusy) {
    // Each case starts an erase or a program with `busyWith` and sends `frame` right behind it. An
    // erase contributes its own answer to `answers`, a program none, and a flash command sent
    // during the busy time adds nothing.
    const struct {
        const char* name;
        int eraseMs;
        int programMs;
        Bytes busyWith;
        Bytes frame;
        const char* violation;
        Bytes answers;  // the erase's, the frame's own, the closing query's
    } cases[] = {
        {"read while erasing", 200, 0, Concat({kWriteEnable, kEraseSector1}), ReadFrame(0, 4),
         "frame while the flash is busy erasing", Concat({kEraseAnswer, kModeAnswer})},
        {"handshake while erasing", 200, 0, Concat({kWriteEnable, kEraseSector1}),
         Concat({kPreamble, kModeQuery}), "frame while the flash is busy erasing",
         Concat({kEraseAnswer, kModeAnswer, kModeAnswer})},
        {"play while erasing", 200, 0, Concat({kWriteEnable, kEraseSector1}), kPlay2,
         "frame while the flash is busy erasing", Concat({kEraseAnswer, kPlay2, kModeAnswer})},
        {"write enable while programming", 0, 400,
         Concat({kWriteEnable, PageProgram(0x2000, Bytes(16, 0))}), kWriteEnable,
         "frame while the flash is busy programming", kModeAnswer},
        {"handshake after a stream write", 0, 400,
         Concat({kWriteEnable, StreamHeader(0x2000, 4), Bytes(4, 0)}), kModeQuery,
         "frame while the flash is busy programming", Concat({kModeAnswer, kModeAnswer})},
    };
    // The busy time that a case doesn't need is set to 0, so the violation text can name just one
    // cause.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Options options;
        options.strict = true;
        options.eraseMs = c.eraseMs;
        options.programMs = c.programMs;
        Served s(options);
        // A closing query: its answer comes after everything else, once all was taken in.
        s.client->Send(Concat({c.busyWith, c.frame, kModeQuery}));
        // Comparing the whole byte string also checks the order: the erase answer comes before the
        // answers to the frames that arrived during the erase. The 1500 ms leave room for the
        // longest busy time, 400 ms.
        EXPECT_EQ(s.client->Receive(c.answers.size(), 1500), c.answers);
        // Looks for the text among the violations instead of comparing the whole list, because the
        // closing query goes out in the same write and can meet the busy flash too.
        EXPECT_THAT(s.module.Violations(), Contains(HasSubstr(c.violation)));
    }
}

TEST(BusyFlash, AFrameAfterTheBusyTimeIsNoViolation) {
    const std::string log = LogPath("busy");
    Options options;
    options.strict = true;
    options.eraseMs = 100;
    options.programMs = 50;
    options.idleMs = 1;  // "idle" comes once the flash is done
    options.logPath = log;
    Served s(options);
    SimLogFollower follower(log);
    // Waiting for this erase's answer before sending more keeps the next write enable out of the
    // busy time.
    s.client->Send(Concat({kWriteEnable, kEraseSector1}));
    EXPECT_EQ(s.client->Receive(4, 2000), kEraseAnswer);  // sent once the erase is done
    s.client->Send(Concat({kWriteEnable, PageProgram(0x1000, Bytes(16, 0))}));
    s.client->Send(kModeQuery);  // follows the program at once: too early
    EXPECT_EQ(s.client->Receive(4, 1000), kModeAnswer);
    // Exactly one entry: the early query. The erase, the write enable after it and the program
    // itself were on time.
    EXPECT_THAT(s.module.Violations(),
                ::testing::ElementsAre(HasSubstr("frame while the flash is busy programming")));
    // The follower reads forward through the log, so finding the handshake first makes sure the
    // next "idle" is one that came after it, not one from before the traffic.
    ASSERT_TRUE(follower.WaitFor(IsEvent("handshake"), 1s));
    ASSERT_TRUE(follower.WaitFor(IsEvent("idle"), 2s));
    // The same frame as the early one, now sent after "idle". The violation count must stay at 1.
    s.client->Send(kModeQuery);
    EXPECT_EQ(s.client->Receive(4, 1000), kModeAnswer);
    EXPECT_EQ(s.module.Violations().size(), 1u);
    s.module.Stop();
    std::remove(log.c_str());
}

// ---- log events a test waits for ----

TEST(LogEvents, HandshakeAnswerAndIdleCanBeWaitedFor) {
    const std::string log = LogPath("events");
    Options options;
    options.logPath = log;
    options.idleMs = 60;
    // Five times the idle time, so an "idle" logged during the erase would be plainly too early in
    // the check below.
    options.eraseMs = 300;
    Served s(options);
    ASSERT_TRUE(s.started);
    SimLogFollower follower(log);
    ASSERT_TRUE(follower.WaitFor(IsEvent("idle"), 2s));  // quiet from the start

    s.client->Send(Concat({kPreamble, kModeQuery}));
    const auto query = follower.WaitFor(IsEvent("handshake"), 2s);
    ASSERT_TRUE(query);
    // The logged bytes are the query alone: the preamble sent in front of it isn't part of the
    // handshake event.
    EXPECT_EQ(query->bytes, "C0 06 04 00");
    EXPECT_EQ(query->module, 1);
    ASSERT_TRUE(follower.WaitFor(IsEvent("handshake-answer"), 2s));

    // An erase keeps the line from idling until the flash is done, however quiet it is.
    s.client->Send(Concat({kWriteEnable, kEraseSector1}));
    const auto erase = follower.WaitFor(
        [](const SimLogLine& line) { return line.meaning == "sector erase 0x001000"; }, 2s);
    ASSERT_TRUE(erase);
    const auto idle = follower.WaitFor(IsEvent("idle"), 3s);
    ASSERT_TRUE(idle);
    // Without the hold, "idle" would follow some 60 ms after the last byte. The bound is 290
    // instead of 300 to allow for rounding and timer slack of 10 ms.
    EXPECT_GE(idle->timeMs, erase->timeMs + 290);
    EXPECT_EQ(idle->direction, "state");
    s.module.Stop();
    std::remove(log.c_str());
}

TEST(LogEvents, EveryLineCarriesItsKindAndModule) {
    const std::string log = LogPath("kinds");
    Options options;
    options.logPath = log;
    {
        Served s(options);
        s.client->Send(kPlay2);
        // The echo has 8 bytes. Waiting for them gets the frame and its answer into the log before
        // the module is unplugged.
        s.client->Receive(8, 1000);
        s.module.Unplug();
        s.module.PlugIn();
    }
    SimLogFollower follower(log);
    std::vector<std::pair<std::string, int>> seen;
    // Nothing has been read from this follower yet, so `Rest` yields the log from its first line.
    for (const SimLogLine& line : follower.Rest())
        seen.emplace_back(line.kind, line.module);
    // The unplug line carries module 0, as no module is attached from then on, and the plug-in
    // line already carries the new number. The list is compared whole, so an extra line fails the
    // test too.
    const std::vector<std::pair<std::string, int>> expected = {
        {"frame", 1}, {"answer", 1}, {"unplug", 0}, {"plug-in", 2}};
    EXPECT_EQ(seen, expected);
    std::remove(log.c_str());
}

// ---- the exchange without a pause ----

TEST(InstantExchange, TheNextModuleHearsTheVeryNextFrame) {
    const std::string log = LogPath("exchange");
    Options options;
    options.strict = true;
    options.logPath = log;
    Served s(options);
    ASSERT_TRUE(s.started);
    s.client->Send(Concat({kWriteEnable, StreamHeader(0x2000, 2), {0x12, 0x34}}));
    // The answer shows that the two stream bytes have been taken in. Exchanging before that could
    // leave them out of the departing module's flash.
    s.client->Send(kModeQuery);
    ASSERT_EQ(s.client->Receive(4, 1000), kModeAnswer);

    // Returns the flash of the module that left, which can no longer be read through `FlashAt`
    // once the new one is in place.
    const auto left = s.module.Exchange();
    ASSERT_TRUE(left);
    EXPECT_EQ(Bytes(left->begin() + 0x2000, left->begin() + 0x2002), (Bytes{0x12, 0x34}));
    EXPECT_TRUE(s.module.Attached());
    EXPECT_EQ(s.module.ModuleNumber(), 2);
    // Sent with no wait after the exchange: a gap with no module attached would swallow this
    // query.
    s.client->Send(kModeQuery);
    EXPECT_EQ(s.client->Receive(4, 1000), kModeAnswer);
    EXPECT_EQ(s.module.FlashAt(0x2000, 2), (Bytes{0xFF, 0xFF}));  // the start image again

    SimLogFollower follower(log);
    ASSERT_TRUE(follower.WaitFor(IsEvent("unplug"), 1s));
    const auto plugged = follower.WaitFor(IsEvent("plug-in"), 1s);
    ASSERT_TRUE(plugged);
    EXPECT_EQ(plugged->meaning, "module 2 plugged in");
    // Module 1's handshake is logged earlier, but the follower is already past the plug-in line,
    // so this finds the second module's.
    const auto next = follower.WaitFor(IsEvent("handshake"), 1s);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->module, 2);
    for (const Event& event : s.module.Events())
        EXPECT_THAT(event.meaning, ::testing::Not(HasSubstr("no module attached")));
    EXPECT_THAT(s.module.Violations(), ::testing::IsEmpty());

    // After an unplug, an exchange only plugs in.
    s.module.Unplug();
    // The result is empty because no module was there to leave. The plug-in still happens and
    // counts up to 3.
    EXPECT_FALSE(s.module.Exchange());
    EXPECT_EQ(s.module.ModuleNumber(), 3);
    s.module.Stop();
    std::remove(log.c_str());
}

}  // namespace
}  // namespace zelmo
