#include "sim/wire.h"

#include <gtest/gtest.h>

namespace zelmo {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Kind = Piece::Kind;

// The expected values read high byte first, while a frame carries the CRC low byte first: 0xC859
// here is the 0x59, 0xC8 that ends kPreamble. With no bytes the result is the CRC's starting
// value, 0xFFFF.
TEST(ModbusCrc, MatchesKnownFrames) {
    const Bytes preamble = {0x01, 0x06, 0x00, 0x09, 0x00, 0x00};
    EXPECT_EQ(ModbusCrc(preamble.data(), preamble.size()), 0xC859);
    const Bytes play240 = {0x01, 0x06, 0x00, 0x04, 0x00, 0xF0};
    EXPECT_EQ(ModbusCrc(play240.data(), play240.size()), 0x4FC8);
    EXPECT_EQ(ModbusCrc(nullptr, 0), 0xFFFF);
}

// Pieces with consecutive stream data (and unknown bytes) joined, so cuts do not matter.
std::vector<Piece> Joined(const std::vector<Piece>& pieces) {
    std::vector<Piece> joined;
    for (const Piece& piece : pieces) {
        // Only these two kinds can arrive in parts. Two equal frames in a row stay two pieces, so
        // a frame delivered twice still fails the count.
        const bool joins = piece.kind == Kind::StreamData || piece.kind == Kind::Unknown;
        if (joins && !joined.empty() && joined.back().kind == piece.kind)
            joined.back().bytes.insert(joined.back().bytes.end(), piece.bytes.begin(),
                                       piece.bytes.end());
        else
            joined.push_back(piece);
    }
    return joined;
}

std::vector<Piece> FeedInChunks(const Bytes& stream, std::size_t chunk) {
    FrameParser parser;
    std::vector<Piece> pieces;
    // One parser lives through the whole loop, as it must carry half-read frames from chunk to
    // chunk. `chunk` must not be 0, or `at` would never advance.
    for (std::size_t at = 0; at < stream.size(); at += chunk) {
        const std::size_t count = std::min(chunk, stream.size() - at);
        for (Piece& piece : parser.Feed(stream.data() + at, count))
            pieces.push_back(piece);
    }
    return Joined(pieces);
}

struct Expected {
    Kind kind;
    Bytes bytes;
};

struct StreamCase {
    const char* name;
    Bytes stream;
    std::vector<Expected> pieces;
};

const Bytes kPreamble = {0x01, 0x06, 0x00, 0x09, 0x00, 0x00, 0x59, 0xC8};
const Bytes kModeQuery = {0xC0, 0x06, 0x04, 0x00};
const Bytes kWriteEnable = {0xC0, 0x06, 0x05, 0x03, 0x06};
const Bytes kStreamHeader4 = {0xC0, 0x06, 0x09, 0x08, 0x00, 0x10, 0x80, 0x00, 0x04};
// Data that looks like frames must still be data.
const Bytes kFrameLikeData = {0xC0, 0x06, 0x04, 0x00};
const Bytes kBadCrcPlay = {0x01, 0x06, 0x00, 0x04, 0x00, 0x02, 0xCA, 0x49};
const Bytes kPlay2 = {0x01, 0x06, 0x00, 0x04, 0x00, 0x02, 0x49, 0xCA};
// Requests of other functions, each as long as its function says.
const Bytes kReadHolding = {0x01, 0x03, 0x00, 0x00, 0x00, 0x01, 0x84, 0x0A};
const Bytes kWriteMultiple = {0x01, 0x10, 0x00, 0x04, 0x00, 0x01, 0x02, 0x00, 0x05, 0x67, 0xD7};
const Bytes kReadExceptionStatus = {0x01, 0x07, 0x41, 0xE2};

Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

const StreamCase kStreams[] = {
    {"handshake",
     Join({kPreamble, kModeQuery}),
     {{Kind::Modbus, kPreamble}, {Kind::Programming, kModeQuery}}},
    {"stream write with frame-like data",
     Join({kWriteEnable, kStreamHeader4, kFrameLikeData, kModeQuery}),
     {{Kind::Programming, kWriteEnable},
      {Kind::Programming, kStreamHeader4},
      {Kind::StreamData, kFrameLikeData},
      {Kind::Programming, kModeQuery}}},
    {"garbage before a programming frame",
     Join({{0x00, 0xC0, 0x55}, kModeQuery}),
     {{Kind::Unknown, {0x00, 0xC0, 0x55}}, {Kind::Programming, kModeQuery}}},
    {"garbage before a Modbus request",
     Join({{0xAA, 0xBB}, kPlay2}),
     {{Kind::Unknown, {0xAA, 0xBB}}, {Kind::Modbus, kPlay2}}},
    {"requests of other functions by their lengths",
     Join({kReadHolding, kWriteMultiple, kReadExceptionStatus, kPlay2}),
     {{Kind::Modbus, kReadHolding},
      {Kind::Modbus, kWriteMultiple},
      {Kind::Modbus, kReadExceptionStatus},
      {Kind::Modbus, kPlay2}}},
    {"a would-be write-multiple request does not hold back a programming frame",
     Join({{0x01, 0x10, 0x00, 0x04}, kModeQuery}),
     {{Kind::Unknown, {0x01, 0x10, 0x00, 0x04}}, {Kind::Programming, kModeQuery}}},
    {"bad CRC",
     Join({kBadCrcPlay, kModeQuery}),
     {{Kind::ModbusBadCrc, kBadCrcPlay}, {Kind::Programming, kModeQuery}}},
    {"programming frame inside a would-be Modbus request",
     Join({{0x05, 0x06}, kModeQuery, {0x11, 0x22}}),
     {{Kind::Unknown, {0x05, 0x06}}, {Kind::Programming, kModeQuery}, {Kind::Unknown, {0x11}}}},
    {"read frame of 23 bytes",
     Join({{0xC0, 0x06, 0x17, 0x02, 0x03, 0x00, 0x00, 0x01}, Bytes(15, 0x00)}),
     {{Kind::Programming,
       Join({{0xC0, 0x06, 0x17, 0x02, 0x03, 0x00, 0x00, 0x01}, Bytes(15, 0x00)})}}},
};

TEST(FrameParser, CutsTheSameFramesHoweverTheStreamIsSplit) {
    for (const StreamCase& c : kStreams) {
        for (std::size_t chunk :
             {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{5}, c.stream.size()}) {
            SCOPED_TRACE(std::string(c.name) + ", chunks of " + std::to_string(chunk));
            const auto pieces = FeedInChunks(c.stream, chunk);
            // Fatal on purpose, since the loop below indexes both lists by the same i.
            ASSERT_EQ(pieces.size(), c.pieces.size());
            for (std::size_t i = 0; i < pieces.size(); ++i) {
                EXPECT_EQ(pieces[i].kind, c.pieces[i].kind) << "piece " << i;
                EXPECT_EQ(pieces[i].bytes, c.pieces[i].bytes) << "piece " << i;
            }
        }
    }
}

TEST(FrameParser, WaitsForTheRestOfAFrame) {
    FrameParser parser;
    const Bytes head = {0xC0, 0x06, 0x17, 0x02, 0x03};
    EXPECT_TRUE(parser.Feed(head.data(), head.size()).empty());
    // 5 bytes of head and 18 here make the announced 23.
    const Bytes rest(18, 0x00);
    auto pieces = parser.Feed(rest.data(), rest.size());
    ASSERT_EQ(pieces.size(), 1u);
    EXPECT_EQ(pieces[0].bytes.size(), 23u);
}

TEST(FrameParser, StreamDataIsDeliveredAsItArrives) {
    FrameParser parser;
    const Bytes header = {0xC0, 0x06, 0x09, 0x08, 0x00, 0x20, 0x00, 0x01, 0x00};  // 256 bytes
    parser.Feed(header.data(), header.size());
    // The 100 bytes must come out at once, with 156 of the 256 still due. They end in 0xC0 and the
    // next part starts with 0x06, so a frame start seems to straddle the border; only the byte
    // count tells it is data.
    const Bytes part(100, 0xC0);
    auto first = parser.Feed(part.data(), part.size());
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].kind, Kind::StreamData);
    const Bytes more = Join({Bytes(156, 0x06), kModeQuery});
    auto second = parser.Feed(more.data(), more.size());
    ASSERT_EQ(second.size(), 2u);
    EXPECT_EQ(second[0].bytes.size(), 156u);
    EXPECT_EQ(second[1].bytes, kModeQuery);
}

}  // namespace
}  // namespace zelmo
