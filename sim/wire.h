// What the module hears on its line: the byte stream cut into frames, and the checksum it uses.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

namespace zelmo {

// CRC-16/MODBUS: start 0xFFFF, reflected polynomial 0xA001, no final XOR.
std::uint16_t ModbusCrc(const std::uint8_t* bytes, std::size_t count);

struct Piece {
    enum class Kind {
        Programming,   // C0 06 L cmd ...: the whole frame (the stream-write header alone)
        StreamData,    // raw data after a stream-write header; may come in several pieces
        Modbus,        // a Modbus RTU request, as long as its function says, good CRC
        ModbusBadCrc,  // 8 bytes that look like a function-06 request but fail the CRC
        Unknown,       // bytes that begin no frame
    };
    Kind kind;
    std::vector<std::uint8_t> bytes;
};

// Cuts a byte stream, split or merged across reads in any way, into pieces. Bytes that cannot
// begin a frame are skipped up to the next C0 06 or Modbus request of a function whose length is
// known.
class FrameParser {
  public:
    std::vector<Piece> Feed(const std::uint8_t* bytes, std::size_t count);

    // Stream-write data still expected.
    std::size_t DataOwed() const { return dataOwed_; }
    // Gives up waiting for the rest of a stream write: what follows is frames again.
    void AbandonData() { dataOwed_ = 0; }

  private:
    enum class Start { Frame, NeedMore, NotAFrame };
    Start ProgrammingFrameAtFront(std::size_t& length) const;
    Start ModbusFrameAtFront(std::size_t& length) const;
    void TakeFront(std::size_t count, Piece::Kind kind, std::vector<Piece>& out);
    void TakeUnknownByte(std::vector<Piece>& out);

    std::deque<std::uint8_t> pending_;
    std::size_t dataOwed_ = 0;
};

}  // namespace zelmo
