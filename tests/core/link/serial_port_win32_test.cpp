// The Win32 serial port on a real COM handle. Under wine the COM port named by PELLRUN_TEST_PORT
// leads to a pty whose far end is tests/support/line_peer.py (scripts/windows-check.sh starts it):
// a paced echo that also appends every byte it receives to the file PELLRUN_PEER_LOG.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "core/link/serial_port.h"

namespace pellrun {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Sent to the peer, hangs the line up.
const std::vector<std::uint8_t> kCutTheLine = {0xA5, 0x5A, '<', 'c', 'u', 't', ' ', 't',  'h',
                                               'e',  ' ',  'l', 'i', 'n', 'e', '>', 0x5A, 0xA5};

bool UnderWine() {
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

std::vector<std::uint8_t> EveryByteValue() {
    std::vector<std::uint8_t> bytes(256);
    std::iota(bytes.begin(), bytes.end(), 0);
    return bytes;
}

// Bytes that tell their position, so a lost or repeated stretch shows.
std::vector<std::uint8_t> Pattern(std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>((i * 7 + i / 251) & 0xFF);
    return bytes;
}

class Win32SerialPortTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* port = std::getenv("PELLRUN_TEST_PORT");
        const char* log = std::getenv("PELLRUN_PEER_LOG");
        if (port == nullptr || log == nullptr) {
            GTEST_SKIP()
                << "needs PELLRUN_TEST_PORT and PELLRUN_PEER_LOG (scripts/windows-check.sh)";
        }
        path_ = PortPath(port);
        peerLog_ = log;
    }

    std::uintmax_t PeerReceived() const {
        std::error_code error;
        const auto size = std::filesystem::file_size(peerLog_, error);
        return error ? 0 : size;
    }

    // What the peer received from `offset` on, once it holds `count` bytes there (or the wait
    // of `patience` ran out).
    std::vector<std::uint8_t> PeerBytes(std::uintmax_t offset, std::size_t count,
                                        std::chrono::milliseconds patience) const {
        const auto deadline = Clock::now() + patience;
        while (PeerReceived() < offset + count && Clock::now() < deadline)
            std::this_thread::sleep_for(20ms);
        std::ifstream file(peerLog_, std::ios::binary);
        file.seekg(static_cast<std::streamoff>(offset));
        std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)), {});
        return bytes;
    }

    std::vector<std::uint8_t> ReadExactly(SerialPort& port, int count) {
        std::vector<std::uint8_t> got;
        std::vector<std::uint8_t> buffer(static_cast<std::size_t>(count));
        const auto deadline = Clock::now() + 5s;
        while (static_cast<int>(got.size()) < count && Clock::now() < deadline) {
            const int n = port.ReadComPort(buffer.data(), count - static_cast<int>(got.size()));
            if (n < 0) break;
            got.insert(got.end(), buffer.begin(), buffer.begin() + n);
        }
        return got;
    }

    std::string path_;
    std::filesystem::path peerLog_;
};

// The record and the window name a port as the operator knows it; the port opens by its path.
TEST(Win32PortNames, ANameAndItsDevicePathGoBothWays) {
    const struct {
        const char* name;
        const char* path;
    } cases[] = {{"COM3", "\\\\.\\COM3"}, {"COM12", "\\\\.\\COM12"}};
    for (const auto& c : cases) {
        EXPECT_EQ(PortPath(c.name), c.path);
        EXPECT_EQ(PortName(c.path), c.name);
        EXPECT_EQ(PortName(c.name), c.name);  // a name already is one
    }
}

TEST_F(Win32SerialPortTest, EveryByteValuePassesBothWaysUnchanged) {
    SerialPort port;
    {
        const LinkResult opened = port.OpenComPort(path_, 115200);
        ASSERT_TRUE(opened) << opened.osMessage;
    }
    const auto bytes = EveryByteValue();
    const auto before = PeerReceived();

    ASSERT_EQ(port.WriteComPort(bytes.data(), 256), 256);
    EXPECT_EQ(ReadExactly(port, 256), bytes);          // the echo: the peer to Windows
    EXPECT_EQ(PeerBytes(before, 256, 5000ms), bytes);  // what the peer got: Windows to the peer
}

TEST_F(Win32SerialPortTest, ReadFromSilentLineTimesOutAfterCountPlus100Ms) {
    SerialPort port;
    {
        const LinkResult opened = port.OpenComPort(path_, 115200);
        ASSERT_TRUE(opened) << opened.osMessage;
    }
    struct Case {
        int count;
        int expectedMs;
    };
    for (Case c : {Case{127, 227}, Case{4, 104}}) {
        std::vector<std::uint8_t> buffer(static_cast<std::size_t>(c.count));
        const auto start = Clock::now();
        EXPECT_EQ(port.ReadComPort(buffer.data(), c.count), 0) << c.count;
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
        EXPECT_GE(ms, c.expectedMs - 20) << c.count;
        EXPECT_LE(ms, c.expectedMs + 1000) << c.count;
    }
}

// The peer reads at 115200 baud, so most of a large write still waits in the line when the port
// is closed: closing must let it go out, not throw it away.
TEST_F(Win32SerialPortTest, ClosingLosesNothingThatWasWritten) {
    const auto bytes = Pattern(20000);
    const auto before = PeerReceived();
    {
        SerialPort port;
        {
            const LinkResult opened = port.OpenComPort(path_, 115200);
            ASSERT_TRUE(opened) << opened.osMessage;
        }
        ASSERT_EQ(port.WriteComPort(bytes.data(), static_cast<int>(bytes.size())),
                  static_cast<int>(bytes.size()));
        port.CloseComPort();
    }
    EXPECT_EQ(PeerBytes(before, bytes.size(), 15000ms), bytes);
}

TEST_F(Win32SerialPortTest, RatesOutsideTheTableAreRefused) {
    for (int baud : {12345, 0, -5, 115201}) {
        SerialPort port;
        const LinkResult result = port.OpenComPort(path_, baud);
        EXPECT_FALSE(result) << baud;
        EXPECT_EQ(result.error, LinkError::BadSetting) << baud;
        EXPECT_FALSE(port.IsOpen()) << baud;
    }
    for (int baud : {4800, 9600, 57600, 115200}) {
        SerialPort port;
        {
            const LinkResult opened = port.OpenComPort(path_, baud);
            EXPECT_TRUE(opened) << baud << ": " << opened.osMessage;
        }
    }
}

// Share mode 0: a second open of a port in use fails on Windows. wine opens the device again.
TEST_F(Win32SerialPortTest, APortInUseCannotBeOpenedAgain) {
    if (UnderWine()) GTEST_SKIP() << "wine does not enforce exclusive opening of a COM port";
    SerialPort first;
    ASSERT_TRUE(first.OpenComPort(path_, 115200));
    SerialPort second;
    const LinkResult result = second.OpenComPort(path_, 115200);
    EXPECT_EQ(result.error, LinkError::PortBusy);
}

// The peer hangs the line up, as an unplugged adapter does. Writes fail and say so; reads bring
// nothing more (under wine a hung-up line reads as silence: the tty gives end of file, which
// ReadFile reports as 0 bytes).
TEST_F(Win32SerialPortTest, ACutLineFailsWritesAndReadsNothing) {
    SerialPort port;
    {
        const LinkResult opened = port.OpenComPort(path_, 115200);
        ASSERT_TRUE(opened) << opened.osMessage;
    }
    ASSERT_EQ(port.WriteComPort(kCutTheLine.data(), static_cast<int>(kCutTheLine.size())),
              static_cast<int>(kCutTheLine.size()));
    std::this_thread::sleep_for(300ms);  // the peer hangs up once it has read the request
    std::uint8_t buffer[64];
    for (int echo = 0; echo < 20 && port.ReadComPort(buffer, 64) > 0; ++echo) {
    }

    const std::uint8_t byte = 0x55;
    const Transfer written = port.Write(&byte, 1);
    EXPECT_EQ(written.count, -1);
    const LinkResult failure = written.link;
    EXPECT_FALSE(failure);
    EXPECT_FALSE(failure.osMessage.empty());
    EXPECT_LE(port.ReadComPort(buffer, 64), 0);
}

}  // namespace
}  // namespace pellrun
