#include "core/download/flash_reader.h"

#include <algorithm>
#include <chrono>
#include <span>

#include "core/link/serial_port.h"

namespace pellrun {

namespace {

constexpr int kAnswerWaitMs = 1000;

std::vector<std::uint8_t> SpiReadFrame(std::uint32_t address, std::uint32_t count) {
    std::vector<std::uint8_t> frame(kReadFrameHeader + count, 0x00);
    frame[0] = 0xC0;
    frame[1] = 0x06;
    frame[2] = static_cast<std::uint8_t>(kReadFrameHeader + count);
    frame[3] = 0x02;  // SPI read
    frame[4] = 0x03;  // the flash's Read Data instruction
    frame[5] = static_cast<std::uint8_t>(address >> 16);
    frame[6] = static_cast<std::uint8_t>(address >> 8);
    frame[7] = static_cast<std::uint8_t>(address);
    return frame;
}

// One frame and its whole answer, which echoes the frame's header; false otherwise.
bool ReadChunk(SerialPort& port, std::uint32_t address, std::uint32_t count,
               std::vector<std::uint8_t>& out) {
    const std::vector<std::uint8_t> frame = SpiReadFrame(address, count);
    const int size = static_cast<int>(frame.size());
    if (port.WriteComPort(frame.data(), size) != size) return false;
    // The module answers once it has taken in everything before the frame, which on a slow
    // line may be a few kilobytes still crossing it: wait up to a second for the answer.
    std::vector<std::uint8_t> answer(frame.size());
    int got = 0;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kAnswerWaitMs);
    while (got < size) {
        const int n = port.ReadComPort(answer.data() + got, size - got);
        if (n < 0 || (n == 0 && std::chrono::steady_clock::now() >= deadline)) return false;
        got += n;
    }
    if (!std::equal(frame.begin(), frame.begin() + kReadFrameHeader, answer.begin())) return false;
    out.insert(out.end(), answer.begin() + kReadFrameHeader, answer.end());
    return true;
}

}  // namespace

FlashReadResult ReadFlash(SerialPort& port, std::uint32_t address, std::uint32_t length,
                          const FlashReadOptions& options) {
    FlashReadResult result;
    result.bytes.reserve(length);
    for (std::uint32_t done = 0; done < length;) {
        if (options.stop && options.stop->load() == 1) {
            result.link = LinkResult::Fail(LinkError::Stopped);
            result.failedAddress = address + done;
            return result;
        }
        const std::uint32_t count = std::min(kMaxReadChunk, length - done);
        bool read = false;
        for (int attempt = 0; attempt <= options.retries && !read; ++attempt) {
            if (attempt > 0) port.PurgeInput();
            read = ReadChunk(port, address + done, count, result.bytes);
        }
        if (!read) {
            result.link =
                LinkResult::Fail(port.IsOpen() ? LinkError::TimedOut : LinkError::NotOpen);
            result.failedAddress = address + done;
            return result;
        }
        done += count;
        if (options.progress) options.progress(done, length);
    }
    return result;
}

}  // namespace pellrun
