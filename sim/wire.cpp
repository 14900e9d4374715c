/*
 * Cuts the received byte stream into pieces, holding what is not yet decided in a queue that lasts
 * from one Feed call to the next. Each pass of the loop looks at the front of that queue:
 * stream-write data still owed goes first, then a programming frame is tried, then a Modbus
 * request, and a byte that fits neither is given up as unknown. An incomplete frame ends the loop
 * and waits for more bytes.
 */
#include "sim/wire.h"

#include <algorithm>

namespace zelmo {

namespace {

constexpr std::uint8_t kLead0 = 0xC0;
constexpr std::uint8_t kLead1 = 0x06;
constexpr std::uint8_t kStreamWrite = 0x08;
constexpr std::size_t kStreamHeader = 9;
constexpr std::size_t kModbusLength = 8;
constexpr std::uint8_t kWriteRegister = 0x06;

}  // namespace

std::uint16_t ModbusCrc(const std::uint8_t* bytes, std::size_t count) {
    std::uint16_t crc = 0xFFFF;
    for (std::size_t i = 0; i < count; ++i) {
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001)
                            : static_cast<std::uint16_t>(crc >> 1);
    }
    return crc;
}

// A programming frame begins C0 06 and a length of at least the 4 header bytes. A length below
// that makes C0 06 the start of a Modbus request to address 0xC0 instead.
FrameParser::Start FrameParser::ProgrammingFrameAtFront(std::size_t& length) const {
    // Reads the front unchecked, so the queue must not be empty; Feed's loop condition sees to
    // that.
    if (pending_[0] != kLead0) return Start::NotAFrame;
    if (pending_.size() < 2) return Start::NeedMore;
    if (pending_[1] != kLead1) return Start::NotAFrame;
    if (pending_.size() < 4) return Start::NeedMore;
    length = pending_[2];
    if (length < 4) return Start::NotAFrame;
    // For a stream write the length byte only has to pass the minimum above; the piece is always
    // the 9-byte header, as the data follows separately.
    if (pending_[3] == kStreamWrite) length = kStreamHeader;
    return pending_.size() < length ? Start::NeedMore : Start::Frame;
}

FrameParser::Start FrameParser::ModbusFrameAtFront() const {
    if (pending_.size() < 2) return Start::NeedMore;
    if (pending_[1] != kWriteRegister) return Start::NotAFrame;
    return pending_.size() < kModbusLength ? Start::NeedMore : Start::Frame;
}

void FrameParser::TakeFront(std::size_t count, Piece::Kind kind, std::vector<Piece>& out) {
    Piece piece{kind, {pending_.begin(), pending_.begin() + static_cast<long>(count)}};
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<long>(count));
    out.push_back(std::move(piece));
}

// Consecutive unknown bytes are gathered into one piece.
void FrameParser::TakeUnknownByte(std::vector<Piece>& out) {
    // Gathering works within one Feed call only, since `out` starts empty each time.
    if (out.empty() || out.back().kind != Piece::Kind::Unknown)
        out.push_back({Piece::Kind::Unknown, {}});
    out.back().bytes.push_back(pending_.front());
    pending_.pop_front();
}

std::vector<Piece> FrameParser::Feed(const std::uint8_t* bytes, std::size_t count) {
    pending_.insert(pending_.end(), bytes, bytes + count);
    std::vector<Piece> out;
    while (!pending_.empty()) {
        // Must come before any frame test: raw data may itself contain C0 06.
        if (dataOwed_ > 0) {
            const std::size_t take = std::min(dataOwed_, pending_.size());
            dataOwed_ -= take;
            TakeFront(take, Piece::Kind::StreamData, out);
            continue;
        }
        std::size_t length = 0;
        const Start programming = ProgrammingFrameAtFront(length);
        if (programming == Start::Frame) {
            TakeFront(length, Piece::Kind::Programming, out);
            const auto& frame = out.back().bytes;
            // High byte first: 01 02 gives 258 bytes owed. Zero owes nothing, so the next byte
            // starts a frame.
            if (frame[3] == kStreamWrite) dataOwed_ = std::size_t{frame[7]} << 8 | frame[8];
            continue;
        }
        if (programming == Start::NeedMore) break;
        const Start modbus = ModbusFrameAtFront();
        if (modbus == Start::NeedMore) break;
        if (modbus == Start::NotAFrame) {
            TakeUnknownByte(out);
            continue;
        }
        std::uint8_t frame[kModbusLength];
        // A deque is not contiguous, and ModbusCrc needs a plain array.
        std::copy_n(pending_.begin(), kModbusLength, frame);
        const std::uint16_t crc = ModbusCrc(frame, 6);
        // The CRC arrives low byte first, unlike the stream-write length.
        if (frame[6] == (crc & 0xFF) && frame[7] == (crc >> 8)) {
            TakeFront(kModbusLength, Piece::Kind::Modbus, out);
            continue;
        }
        // A bad CRC: a damaged request, unless a programming frame begins inside it.
        bool leadInside = false;
        // Starts at 1 because a C0 06 at the front was already refused as a programming frame.
        for (std::size_t i = 1; i + 1 < kModbusLength; ++i)
            leadInside = leadInside || (frame[i] == kLead0 && frame[i + 1] == kLead1);
        // Giving up one byte at a time brings the inner C0 06 to the front, where it is tried as a
        // frame.
        if (leadInside)
            TakeUnknownByte(out);
        else
            TakeFront(kModbusLength, Piece::Kind::ModbusBadCrc, out);
    }
    return out;
}

}  // namespace zelmo
