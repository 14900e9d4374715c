// The flash operations every writing sequence uses, on a pty.
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "core/link/frames.h"
#include "core/link/serial_port.h"
#include "tests/support/pty_pair.h"

namespace pellrun {
namespace {

using Bytes = std::vector<Byte>;

TEST(FlashOperationsTest, EraseSectorSendsEnableThenEraseAndWaitsOnASilentLine) {
    testing::PtyPair line;
    SerialPort port;
    ASSERT_TRUE(port.OpenComPort(line.SlavePath(), 115200));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(EraseSector(port, 0x002000), 0);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - start)
                        .count();
    EXPECT_GE(ms, 105);
    EXPECT_LE(ms, 5000);  // it gives up: a silent line never holds the pass
    EXPECT_EQ(line.Receive(12, 1000),
              (Bytes{0xC0, 0x06, 0x05, 0x03, 0x06, 0xC0, 0x06, 0x07, 0x07, 0x00, 0x20, 0x00}));
    port.CloseComPort();
}

}  // namespace
}  // namespace pellrun
