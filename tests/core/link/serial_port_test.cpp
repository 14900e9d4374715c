#include "core/link/serial_port.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <sys/file.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <numeric>
#include <thread>

#include "tests/support/pty_pair.h"

namespace pellrun {
namespace {

using testing::PtyPair;
using Clock = std::chrono::steady_clock;

class SerialPortTest : public ::testing::Test {
  protected:
    // Closes the port while the pair behind it still exists. Members are destroyed in reverse
    // order, so port_ also goes before line_; keep this order of declaration.
    void TearDown() override { port_.CloseComPort(); }
    PtyPair line_;
    SerialPort port_;
};

// Holds 0 to 255 in order. Among them are values a terminal acts on or rewrites unless it is in
// raw mode, such as 0x03 (interrupt), 0x0D (carriage return) and 0x11 and 0x13 (flow control).
std::vector<std::uint8_t> EveryByteValue() {
    std::vector<std::uint8_t> bytes(256);
    std::iota(bytes.begin(), bytes.end(), 0);
    return bytes;
}

TEST_F(SerialPortTest, EveryByteValuePassesBothWaysUnchanged) {
    ASSERT_TRUE(port_.OpenComPort(line_.SlavePath(), 115200));
    const auto bytes = EveryByteValue();

    ASSERT_EQ(port_.WriteComPort(bytes.data(), 256), 256);
    EXPECT_EQ(line_.Receive(256, 2000), bytes);

    line_.Send(bytes);
    std::vector<std::uint8_t> got(256);
    ASSERT_EQ(port_.ReadComPort(got.data(), 256), 256);
    EXPECT_EQ(got, bytes);
}

TEST_F(SerialPortTest, ReadFromSilentLineTimesOutAfterCountPlus100Ms) {
    ASSERT_TRUE(port_.OpenComPort(line_.SlavePath(), 115200));
    struct Case {
        int count;
        int expectedMs;
    };
    // The wait grows with the number of bytes asked for: 127 + 100 gives 227 ms and 4 + 100 gives
    // 104 ms. A fixed time-out could not meet both cases' lower bounds and mean the same rule.
    for (Case c : {Case{127, 227}, Case{4, 104}}) {
        std::vector<std::uint8_t> buffer(c.count);
        const auto start = Clock::now();
        EXPECT_EQ(port_.ReadComPort(buffer.data(), c.count), 0);
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
        EXPECT_GE(ms, c.expectedMs - 10) << c.count;
        EXPECT_LE(ms, c.expectedMs + 400) << c.count;
    }
}

// A short read is a result, not a failure: 16 bytes are asked for, 3 arrive, and 3 is returned.
// Callers have to compare the count with what they asked for.
TEST_F(SerialPortTest, ReadReturnsWhatArrivedBeforeTheTimeOut) {
    ASSERT_TRUE(port_.OpenComPort(line_.SlavePath(), 115200));
    line_.Send({0xC0, 0x06, 0x01});
    std::uint8_t buffer[16] = {};
    EXPECT_EQ(port_.ReadComPort(buffer, 16), 3);
    EXPECT_EQ(buffer[0], 0xC0);
}

TEST_F(SerialPortTest, TransfersWithoutAnOpenPortFail) {
    std::uint8_t byte = 0x55;
    EXPECT_EQ(port_.WriteComPort(&byte, 1), -1);
    EXPECT_EQ(port_.ReadComPort(&byte, 1), -1);

    EXPECT_FALSE(port_.OpenComPort("/nonexistent/tty", 115200));
    EXPECT_EQ(port_.WriteComPort(&byte, 1), -1);
    EXPECT_EQ(port_.ReadComPort(&byte, 1), -1);
}

// Opening gives up the port already held even when the new path then fails, so a caller cannot
// fall back on the old one.
TEST_F(SerialPortTest, FailedOpenLeavesNoPortOpen) {
    ASSERT_TRUE(port_.OpenComPort(line_.SlavePath(), 115200));
    EXPECT_FALSE(port_.OpenComPort("/nonexistent/tty", 115200));
    std::uint8_t byte = 0x55;
    EXPECT_EQ(port_.WriteComPort(&byte, 1), -1);
    // 1 means the path could be opened now, so the failed open also released the first line. A
    // held or missing path gives 0.
    EXPECT_EQ(ProbePortName(line_.SlavePath()), 1);
}

// The path is good in every case, so the rate alone causes the refusal. The probe shows that a
// refused open does not keep the line taken. 14400 is refused like the odd values, because only
// rates in the table count.
TEST_F(SerialPortTest, RatesOutsideTheTableFailTheOpenAsABadSetting) {
    for (int baud : {12345, 0, -5, 14400}) {
        const LinkResult result = port_.OpenComPort(line_.SlavePath(), baud);
        EXPECT_EQ(result.error, LinkError::BadSetting) << baud;
        EXPECT_FALSE(port_.IsOpen()) << baud;
        EXPECT_EQ(ProbePortName(line_.SlavePath()), 1) << baud;
    }
}

TEST_F(SerialPortTest, OpenFailuresSayWhyWithTheSystemsReason) {
    LinkResult missing = port_.OpenComPort("/nonexistent/tty", 115200);
    EXPECT_EQ(missing.error, LinkError::PortMissing);
    EXPECT_FALSE(missing.osMessage.empty());

    ASSERT_TRUE(port_.OpenComPort(line_.SlavePath(), 115200));
    SerialPort second;  // the same process, another port object
    const LinkResult busy = second.OpenComPort(line_.SlavePath(), 115200);
    EXPECT_EQ(busy.error, LinkError::PortBusy) << Describe(busy);
    EXPECT_FALSE(busy.osMessage.empty());
    EXPECT_TRUE(port_.IsOpen());
}

// Each operation carries its own outcome: a later one that works (or fails otherwise) never
// changes what an earlier one said.
TEST_F(SerialPortTest, EachTransferCarriesItsOwnOutcome) {
    std::uint8_t byte = 0;
    const Transfer closedWrite = port_.Write(&byte, 1);
    EXPECT_EQ(closedWrite.count, -1);
    EXPECT_EQ(closedWrite.link.error, LinkError::NotOpen);
    EXPECT_EQ(port_.Read(&byte, 1).link.error, LinkError::NotOpen);
    EXPECT_EQ(port_.DrainOutput().error, LinkError::NotOpen);

    ASSERT_TRUE(port_.OpenComPort(line_.SlavePath(), 115200));
    EXPECT_EQ(port_.Path(), line_.SlavePath());
    EXPECT_EQ(port_.Baud(), 115200);
    const Transfer written = port_.Write(&byte, 1);
    EXPECT_EQ(written.count, 1);
    EXPECT_TRUE(written.link.ok());
    const Transfer silent = port_.Read(&byte, 1);  // nothing comes: a short read is no failure
    EXPECT_EQ(silent.count, 0);
    EXPECT_TRUE(silent.link.ok());
    EXPECT_TRUE(port_.DrainOutput().ok());
    EXPECT_EQ(closedWrite.link.error, LinkError::NotOpen);
}

// A pseudo-terminal reports an empty queue at once; the drain still lasts until the bytes have
// had their time on the line (480 bytes at 9600 baud take 500 ms), and not again once they have.
TEST_F(SerialPortTest, DrainLastsAtLeastTheWireTimeOfWhatWasWritten) {
    ASSERT_TRUE(port_.OpenComPort(line_.SlavePath(), 9600));
    const std::vector<std::uint8_t> bytes(480, 0x55);
    const auto start = Clock::now();
    // Two writes show that the wire time adds up. At ten bits a byte, 240 bytes take 2400 / 9600 s
    // = 250 ms, so counting only the last write would end the drain near 250 ms and miss the 495
    // ms bound.
    ASSERT_EQ(port_.WriteComPort(bytes.data(), 240), 240);
    ASSERT_EQ(port_.WriteComPort(bytes.data(), 240), 240);
    ASSERT_TRUE(port_.DrainOutput().ok());
    const auto ms = [](Clock::time_point from) {
        return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - from).count();
    };
    EXPECT_GE(ms(start), 495);
    EXPECT_LE(ms(start), 3000);

    // The bytes have had their time by now, so a second drain must return almost at once.
    const auto again = Clock::now();
    ASSERT_TRUE(port_.DrainOutput().ok());
    EXPECT_LE(ms(again), 100);
    EXPECT_EQ(line_.Receive(480, 2000), bytes);
}

// Each wait a stop may end (a read on a silent line, the drain of 20 s of bytes at 1200 baud,
// a pause behind them) ends soon after the stop, as a stop, instead of running its course.
TEST_F(SerialPortTest, AStopEndsEveryWaitThatTakesIt) {
    const std::vector<std::uint8_t> bytes(2400, 0x55);  // 20 s on the line at 1200 baud
    const struct {
        const char* name;
        std::function<bool(SerialPort&, const std::atomic<int>&)> stoppedEarly;
    } cases[] = {
        {"read",
         [](SerialPort& port, const std::atomic<int>& stop) {
             std::vector<std::uint8_t> buffer(3000);
             return port.ReadComPort(buffer.data(), 3000, &stop) == 0;
         }},
        {"drain",
         [&](SerialPort& port, const std::atomic<int>& stop) {
             (void)port.WriteComPort(bytes.data(), static_cast<int>(bytes.size()));
             return port.DrainOutput(&stop).error == LinkError::Stopped;
         }},
        {"pause behind a drain",
         [&](SerialPort& port, const std::atomic<int>& stop) {
             (void)port.WriteComPort(bytes.data(), static_cast<int>(bytes.size()));
             return !port.PauseUnlessStopped(3000, stop);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(port_.OpenComPort(line_.SlavePath(), 1200));
        std::atomic<int> stop{0};
        const auto start = Clock::now();
        std::thread stopper([&stop] { stop.store(1); });
        EXPECT_TRUE(c.stoppedEarly(port_, stop));
        stopper.join();
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
        EXPECT_LT(ms, 1000);
        port_.PurgeComPort();
        port_.CloseComPort();
    }
}

// One object holds one port at a time. Opening the second path frees the first, so its probe goes
// from 0 to 1, and bytes written afterwards reach only the new line.
TEST_F(SerialPortTest, OpeningASecondPortLeavesOnlyThatOne) {
    PtyPair other;
    ASSERT_TRUE(port_.OpenComPort(line_.SlavePath(), 115200));
    EXPECT_EQ(ProbePortName(line_.SlavePath()), 0);

    ASSERT_TRUE(port_.OpenComPort(other.SlavePath(), 9600));
    EXPECT_EQ(ProbePortName(line_.SlavePath()), 1);
    EXPECT_EQ(ProbePortName(other.SlavePath()), 0);

    const std::uint8_t byte = 0x42;
    ASSERT_EQ(port_.WriteComPort(&byte, 1), 1);
    EXPECT_EQ(other.Receive(1, 1000), std::vector<std::uint8_t>{0x42});
    EXPECT_TRUE(line_.Receive(1, 50).empty());
}

TEST_F(SerialPortTest, APortHeldElsewhereCannotBeOpenedAgain) {
    ASSERT_TRUE(port_.OpenComPort(line_.SlavePath(), 115200));
    int fd = ::open(line_.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(fd, 0);  // root may open it, but may not take it
    // A flock lock belongs to the open file description, so this second descriptor competes with
    // the port's own even inside one process. LOCK_NB makes the call fail instead of waiting.
    EXPECT_NE(::flock(fd, LOCK_EX | LOCK_NB), 0);
    ::close(fd);
}

TEST_F(SerialPortTest, ProbingNeverTouchesTheOpenPort) {
    PtyPair other;
    ASSERT_TRUE(port_.OpenComPort(line_.SlavePath(), 115200));
    EXPECT_EQ(ProbePortName(other.SlavePath()), 1);
    EXPECT_EQ(ProbePortName(line_.SlavePath()), 0);
    EXPECT_EQ(ProbePortName("/nonexistent/tty"), 0);

    // The byte still gets through, so probing the held path has neither closed the port nor cut it
    // off from its line.
    const std::uint8_t byte = 0x17;
    ASSERT_EQ(port_.WriteComPort(&byte, 1), 1);
    EXPECT_EQ(line_.Receive(1, 1000), std::vector<std::uint8_t>{0x17});
}

// Closing twice has to be harmless, since TearDown closes the port again after tests that leave it
// closed.
TEST_F(SerialPortTest, CloseAndPurgeWithNothingOpenDoNothing) {
    port_.CloseComPort();
    port_.PurgeComPort();
    port_.CloseComPort();
    std::uint8_t byte = 0;
    EXPECT_EQ(port_.WriteComPort(&byte, 1), -1);
}

TEST_F(SerialPortTest, PurgeDiscardsWhatWaitsToBeRead) {
    ASSERT_TRUE(port_.OpenComPort(line_.SlavePath(), 115200));
    line_.Send({1, 2, 3});
    // Gives the bytes time to reach the port's input queue. If the purge ran before they arrived,
    // the read below would still find them.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    port_.PurgeComPort();
    std::uint8_t buffer[3];
    EXPECT_EQ(port_.ReadComPort(buffer, 3), 0);
}

TEST_F(SerialPortTest, CloseWaitsForAReadInProgressOnAnotherThread) {
    ASSERT_TRUE(port_.OpenComPort(line_.SlavePath(), 115200));
    // Neither 0 nor -1, so a reader that never stored its result would show.
    int readResult = -2;
    std::thread reader([&] {
        std::uint8_t buffer[200];
        readResult = port_.ReadComPort(buffer, 200);  // silent line: about 300 ms
    });
    // Lets the reader get into its read first. If the close came before it, the read would find no
    // open port and return -1.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const auto start = Clock::now();
    port_.CloseComPort();
    const auto waited =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    reader.join();
    EXPECT_EQ(readResult, 0);  // the read ended by its time-out, not by a closed descriptor
    // The read lasts 200 + 100 = 300 ms and the close starts about 50 ms into it, so some 250 ms
    // remain to wait. The bound of 150 leaves room for a late start.
    EXPECT_GE(waited, 150);
}

// A write that moved part of its bytes before the line went away keeps the OS's reason: it is a
// lost line, not a time-out.
TEST(SerialPortLostLineTest, PartialWriteKeepsTheReasonTheLineFailed) {
    int master = -1, slave = -1;
    char name[256] = {};
    termios raw{};
    ::cfmakeraw(&raw);
    ASSERT_EQ(::openpty(&master, &slave, name, &raw, nullptr), 0);
    ::close(slave);
    SerialPort port;
    ASSERT_TRUE(port.OpenComPort(name, 115200));
    // Nobody reads the far end, so the write fills the line's buffer and waits; then it goes away.
    std::thread unplug([master] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ::close(master);
    });
    const std::vector<std::uint8_t> bytes(1 << 20, 0x55);
    const Transfer written = port.Write(bytes.data(), static_cast<int>(bytes.size()));
    unplug.join();
    EXPECT_GT(written.count, 0);
    EXPECT_LT(written.count, static_cast<int>(bytes.size()));
    EXPECT_EQ(written.link.error, LinkError::LineLost) << Describe(written.link);
    EXPECT_FALSE(written.link.osMessage.empty());
    // A read after it fails for its own reason and leaves the write's as it was.
    std::uint8_t byte = 0;
    EXPECT_FALSE(port.Read(&byte, 1).link.ok());
    EXPECT_EQ(written.link.error, LinkError::LineLost);
}

// COM numbers 1 to 256 map to ttyS one lower: COM1 is ttyS0 and COM256 is ttyS255. Numbers outside
// that range, signs and trailing letters make it a plain name under /dev, and a path that is
// already absolute stays as it is.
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

// The number does not fit a 32-bit int, so converting it carelessly could throw. The name is kept
// as text instead, and the open fails with the OS's reason.
TEST(PortPathTest, AnImpossibleComNumberFailsTheOpenWithoutThrowing) {
    SerialPort port;
    const LinkResult opened = port.OpenComPort(PortPath("COM99999999999"), 115200);
    EXPECT_FALSE(opened.ok());
    EXPECT_FALSE(opened.osMessage.empty());
    EXPECT_FALSE(port.IsOpen());
}

// Plain text order, unlike ListPorts: here ttyUSB10 would come before ttyUSB2. An empty list
// counts as sorted, so the test also holds on a machine without ports.
TEST(CandidatePortsTest, AreSortedAsText) {
    const auto ports = CandidatePorts();
    EXPECT_TRUE(std::is_sorted(ports.begin(), ports.end()));
}

}  // namespace
}  // namespace pellrun

namespace pellrun {
namespace {

// The port closes straight after the write and the far end reads only then, so closing must not
// discard bytes on their way.
TEST(SerialPortCloseTest, WhatWasWrittenStillLeavesTheLine) {
    testing::PtyPair line;
    SerialPort port;
    ASSERT_TRUE(port.OpenComPort(line.SlavePath(), 115200));
    const auto bytes = EveryByteValue();
    ASSERT_EQ(port.WriteComPort(bytes.data(), 256), 256);
    port.CloseComPort();
    EXPECT_EQ(line.Receive(256, 1000), bytes);
}

// Records the kinds of event one port reports.
class KindRecorder : public SerialTrace {
  public:
    void OnEvent(const TraceEvent& event) override { kinds.push_back(event.kind); }
    std::vector<TraceKind> kinds;
};

TEST(SerialPortObjectsTest, TwoPortsWorkAtOnceEachWithItsOwnTraceAndLock) {
    testing::PtyPair lineA, lineB;
    SerialPort a, b;
    KindRecorder traceA;
    a.SetTrace(&traceA);
    ASSERT_TRUE(a.OpenComPort(lineA.SlavePath(), 115200));
    ASSERT_TRUE(b.OpenComPort(lineB.SlavePath(), 9600));

    // The lock needs a name to stay held until the end of the test; the two tries below release
    // theirs at once. Writing on a while it is held works, so WriteComPort does not wait for this
    // lock.
    const auto exchangeA = a.LockExchange();
    EXPECT_FALSE(a.TryLockExchange().owns_lock());
    EXPECT_TRUE(b.TryLockExchange().owns_lock());

    const std::uint8_t toA = 0xA5, toB = 0x5A;
    ASSERT_EQ(a.WriteComPort(&toA, 1), 1);
    ASSERT_EQ(b.WriteComPort(&toB, 1), 1);
    b.Pause(1);
    EXPECT_EQ(lineA.Receive(1, 1000), std::vector<std::uint8_t>{0xA5});
    EXPECT_EQ(lineB.Receive(1, 1000), std::vector<std::uint8_t>{0x5A});
    // The trace was set before the open, so the open is recorded too. The write and pause on b are
    // missing because b reports nothing to a's trace.
    EXPECT_EQ(traceA.kinds, (std::vector<TraceKind>{TraceKind::Open, TraceKind::Write}));
    // The recorder is declared after a and so destroyed before it. Detaching it keeps the port
    // from reporting to an object that is gone.
    a.SetTrace(nullptr);
}

}  // namespace
}  // namespace pellrun
