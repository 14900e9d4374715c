// Reading a module's flash back with SPI read frames.
//
// Reads change nothing on the module: the only frame they send is the SPI read frame.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

#include "core/link/link_result.h"

namespace pellrun {

class SerialPort;

// A read frame is at most 255 bytes long (its length byte); 8 of them are the header.
inline constexpr std::uint32_t kMaxReadChunk = 247;
inline constexpr std::uint32_t kReadFrameHeader = 8;

struct FlashReadOptions {
    std::function<void(std::uint32_t done, std::uint32_t total)> progress;  // may be empty
    const std::atomic<int>* stop = nullptr;  // read stops between frames when *stop == 1
    int retries = 2;                         // a short or missing answer is asked again twice
};

struct FlashReadResult {
    LinkResult link;                  // Stopped when the stop flag ended it
    std::uint32_t failedAddress = 0;  // the first address of the chunk that was not read
    std::vector<std::uint8_t> bytes;  // what was read, from the start address on
};

// Reads [address, address + length) with SPI read frames of up to 247 data bytes each. A short,
// missing or garbled answer is asked again `retries` times before the read fails with the
// chunk's address. Caller holds the exchange lock.
FlashReadResult ReadFlash(SerialPort& port, std::uint32_t address, std::uint32_t length,
                          const FlashReadOptions& options = {});

}  // namespace pellrun
