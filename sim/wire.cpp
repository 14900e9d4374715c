#include "sim/wire.h"

#include <algorithm>

namespace zelmo {

namespace {

constexpr std::uint8_t kLead0 = 0xC0;
constexpr std::uint8_t kLead1 = 0x06;
constexpr std::uint8_t kStreamWrite = 0x08;
constexpr std::size_t kStreamHeader = 9;
constexpr std::uint8_t kWriteRegister = 0x06;
constexpr std::size_t kLongestModbusHeader = 11;  // function 0x17 before its byte count

// A Modbus RTU request's length from its function code, once enough of it is here to tell;
// 0 for a function whose requests this module cannot measure.
std::size_t ModbusRequestLength(const std::deque<std::uint8_t>& bytes, bool& needMore) {
    needMore = false;
    auto counted = [&](std::size_t countAt, std::size_t fixed) -> std::size_t {
        if (bytes.size() <= countAt) {
            needMore = true;
            return 0;
        }
        return fixed + bytes[countAt];
    };
    switch (bytes[1]) {
        case 0x01:
        case 0x02:
        case 0x03:
        case 0x04:
        case 0x05:
        case 0x06:
        case 0x08:
            return 8;
        case 0x07:
        case 0x0B:
        case 0x0C:
        case 0x11:
            return 4;
        case 0x18:
            return 6;
        case 0x16:
            return 10;
        case 0x0F:
        case 0x10:
            return counted(6, 9);
        case 0x14:
        case 0x15:
            return counted(2, 5);
        case 0x17:
            return counted(kLongestModbusHeader - 1, 13);
        default:
            return 0;
    }
}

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

FrameParser::Start FrameParser::ModbusFrameAtFront(std::size_t& length) const {
    if (pending_.size() < 2) return Start::NeedMore;
    bool needMore = false;
    length = ModbusRequestLength(pending_, needMore);
    if (!needMore && length == 0) return Start::NotAFrame;
    if (!needMore && pending_.size() >= length) return Start::Frame;
    // A programming frame that begins inside is not held back by a request that is still short.
    for (std::size_t i = 1; i + 1 < pending_.size(); ++i)
        if (pending_[i] == kLead0 && pending_[i + 1] == kLead1) return Start::NotAFrame;
    return Start::NeedMore;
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
            if (frame[3] == kStreamWrite) dataOwed_ = std::size_t{frame[7]} << 8 | frame[8];
            continue;
        }
        if (programming == Start::NeedMore) break;
        const Start modbus = ModbusFrameAtFront(length);
        if (modbus == Start::NeedMore) break;
        if (modbus == Start::NotAFrame) {
            TakeUnknownByte(out);
            continue;
        }
        const std::vector<std::uint8_t> frame(pending_.begin(),
                                              pending_.begin() + static_cast<long>(length));
        const std::uint16_t crc = ModbusCrc(frame.data(), length - 2);
        if (frame[length - 2] == (crc & 0xFF) && frame[length - 1] == (crc >> 8)) {
            TakeFront(length, Piece::Kind::Modbus, out);
            continue;
        }
        // A bad CRC: a damaged write request (the only function the tool sends), unless a
        // programming frame begins inside it; for any other function the stream is out of step.
        bool leadInside = frame[1] != kWriteRegister;
        for (std::size_t i = 1; i + 1 < length; ++i)
            leadInside = leadInside || (frame[i] == kLead0 && frame[i + 1] == kLead1);
        if (leadInside)
            TakeUnknownByte(out);
        else
            TakeFront(length, Piece::Kind::ModbusBadCrc, out);
    }
    return out;
}

}  // namespace zelmo
