// Reading the flash through the real serial layer from the virtual module on a pty.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <map>

#include "core/download/flash_reader.h"
#include "core/download/module_reader.h"
#include "core/link/serial_port.h"
#include "sim/virtual_module.h"
#include "tests/support/virtual_module_fixture.h"

namespace pellrun {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Since 256 * 13 is a multiple of 256, the first term alone would repeat every 256 bytes. Adding i
// / 256 shifts each following block, so data read from a neighbouring page does not pass for the
// right one.
Bytes Pattern(std::size_t size) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 13 + i / 256);
    return bytes;
}

class FlashReaderE2e : public ::testing::Test {
  protected:
    void Start(std::vector<zelmo::Fault> faults = {}) {
        module_ = testing::StartStrictModule(std::move(faults));
        ASSERT_TRUE(module_);
        ASSERT_TRUE(port_.OpenComPort(module_->PortPath(), 115200));
        // The 2000 bytes cover the longest read made by these tests.
        module_->WriteFlash(0x3000, Pattern(2000));
    }
    FlashReadResult Read(std::uint32_t address, std::uint32_t length,
                         const FlashReadOptions& options = {}) {
        // The exchange stays locked until ReadFlash has returned, so the whole read of several
        // frames runs under one lock.
        auto exchange = port_.LockExchange();
        return ReadFlash(port_, address, length, options);
    }
    // The lengths of the read frames the module received.
    std::vector<std::size_t> ReadFrames() const {
        std::vector<std::size_t> sizes;
        for (const zelmo::Event& event : module_->Events()) {
            if (event.direction != "in") continue;
            // A frame that is not a read is reported as a failure here, yet its size is still
            // added to the list.
            EXPECT_EQ(event.meaning.rfind("read ", 0), 0u) << event.meaning;
            sizes.push_back(event.bytes.size());
        }
        return sizes;
    }

    // Declared before the port, so on destruction the port goes first, while the module at its
    // other end still exists.
    std::unique_ptr<zelmo::VirtualModule> module_;
    SerialPort port_;
};

TEST_F(FlashReaderE2e, ReadsInFramesOfUpTo247BytesAndReportsProgress) {
    Start();
    std::vector<std::pair<std::uint32_t, std::uint32_t>> progress;
    FlashReadOptions options;
    options.progress = [&](std::uint32_t done, std::uint32_t total) {
        progress.emplace_back(done, total);
    };
    const FlashReadResult result = Read(0x3000, 600, options);
    ASSERT_TRUE(result.link) << Describe(result.link);
    EXPECT_EQ(result.bytes, Pattern(600));
    // 600 bytes split into 247 + 247 + 106, and each frame carries 8 header bytes before its data:
    // 255, 255 and 114.
    EXPECT_EQ(ReadFrames(), (std::vector<std::size_t>{255, 255, 8 + 106}));
    // Progress is reported once before the first frame, at 0, and then after each chunk.
    EXPECT_EQ(progress, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{
                            {0, 600}, {247, 600}, {494, 600}, {600, 600}}));
    EXPECT_TRUE(Read(0x3000, 0).bytes.empty());
}

TEST_F(FlashReaderE2e, ShortMissingOrGarbledAnswersAreAskedAgainTwice) {
    // The last case spoils the first two read answers, so the first chunk succeeds only on its
    // third and last try.
    const std::vector<zelmo::Fault> faults[] = {
        {{zelmo::FaultKind::ReadDrop, 2}},
        {{zelmo::FaultKind::ReadCorrupt, 1}},
        {{zelmo::FaultKind::ReadDrop, 1}, {zelmo::FaultKind::ReadCorrupt, 2}},
    };
    for (const auto& fault : faults) {
        SCOPED_TRACE(static_cast<int>(fault[0].kind));
        Start(fault);
        const FlashReadResult result = Read(0x3000, 400);
        ASSERT_TRUE(result.link) << Describe(result.link);
        EXPECT_EQ(result.bytes, Pattern(400));
        // Port and module are both closed here because Start sets up a new pair for the next
        // fault.
        port_.CloseComPort();
        module_.reset();
    }
}

TEST_F(FlashReaderE2e, ThreeFailedTriesFailWithTheChunksAddress) {
    // From the second read on nothing is answered. The first chunk of 247 bytes is kept, the
    // second is tried three times, which makes 1 + 3 frames, and the address reported is where
    // that chunk begins.
    Start({{zelmo::FaultKind::ReadDropFrom, 2}});
    const FlashReadResult result = Read(0x3000, 600);
    EXPECT_EQ(result.link.error, LinkError::TimedOut);
    EXPECT_EQ(result.failedAddress, 0x3000u + 247);
    EXPECT_EQ(result.bytes, Pattern(247));
    EXPECT_EQ(ReadFrames().size(), 1u + 3u);
}

TEST_F(FlashReaderE2e, SilentModuleFails) {
    Start({{zelmo::FaultKind::Silent, 0}});
    const FlashReadResult result = Read(0x3000, 10);
    EXPECT_EQ(result.link.error, LinkError::TimedOut);
    EXPECT_EQ(result.failedAddress, 0x3000u);
}

TEST_F(FlashReaderE2e, StopsBetweenFrames) {
    Start();
    std::atomic<int> stop{0};
    FlashReadOptions options;
    options.stop = &stop;
    options.progress = [&](std::uint32_t done, std::uint32_t) {
        // Set from within the progress call after the second chunk (2 * 247 = 494), so the stop is
        // seen before the third frame. The 494 bytes already read are kept and the address points
        // at the first unread one.
        if (done >= 494) stop.store(1);
    };
    const FlashReadResult result = Read(0x3000, 2000, options);
    EXPECT_EQ(result.link.error, LinkError::Stopped);
    EXPECT_EQ(result.failedAddress, 0x3000u + 494);
    EXPECT_EQ(result.bytes.size(), 494u);
}

TEST_F(FlashReaderE2e, ClosedPortFailsAtOnce) {
    Start();
    port_.CloseComPort();
    const FlashReadResult result = Read(0x3000, 10);
    EXPECT_FALSE(result.link);
    // The error has to differ from a timeout, so that a closed port can be told from a module that
    // does not answer.
    EXPECT_NE(result.link.error, LinkError::TimedOut);
}

// Keeps what a read-back hands over, and can refuse a range before or after it is read.
class RecordingSink : public ReadBackSink {
  public:
    std::string Expect(std::size_t range, FlashRange piece) override {
        pieces.push_back(piece);
        return range == refuseBefore ? "before" : "";
    }
    std::string Take(std::size_t range, std::uint32_t address,
                     std::span<const std::uint8_t> bytes) override {
        EXPECT_EQ(address, pieces.back().address);
        EXPECT_EQ(bytes.size(), pieces.back().length);
        read[range].insert(read[range].end(), bytes.begin(), bytes.end());
        return range == refuseAfter ? "after" : "";
    }

    std::vector<FlashRange> pieces;
    std::map<std::size_t, Bytes> read;
    std::size_t refuseBefore = SIZE_MAX, refuseAfter = SIZE_MAX;
};

// Ranges longer than one piece are read in the same frames as one read of each range, handed over
// piece by piece, and counted once from 0 to the sum of all ranges.
TEST_F(FlashReaderE2e, ReadBackReadsEveryRangeInPiecesWithOneProgress) {
    Start();
    const std::uint32_t longLength = kReadPieceBytes + 5000;
    module_->WriteFlash(0x10000, Pattern(longLength));
    const std::vector<FlashRange> ranges = {{0x3000, 600}, {0x3100, 0}, {0x10000, longLength}};
    std::vector<std::uint32_t> done;
    std::uint32_t total = 0;
    FlashReadOptions options;
    options.progress = [&](std::uint32_t now, std::uint32_t all) {
        done.push_back(now);
        if (done.size() == 1) total = all;
        EXPECT_EQ(all, total);
    };
    RecordingSink sink;
    ReadBackResult result;
    {
        auto exchange = port_.LockExchange();
        result = ReadBack(port_, ranges, sink, options);
    }
    ASSERT_TRUE(result.link) << Describe(result.link);
    EXPECT_TRUE(result.sinkError.empty());
    EXPECT_EQ(sink.read[0], Pattern(600));
    EXPECT_TRUE(sink.read.count(1) && sink.read[1].empty());
    EXPECT_EQ(sink.read[2], Pattern(longLength));
    ASSERT_EQ(sink.pieces.size(), 4u);
    EXPECT_EQ(sink.pieces[3].address, 0x10000 + kReadPieceBytes);

    EXPECT_EQ(total, 600 + longLength);
    ASSERT_FALSE(done.empty());
    EXPECT_EQ(done.front(), 0u);
    EXPECT_EQ(done.back(), total);
    for (std::size_t i = 1; i < done.size(); ++i)
        EXPECT_GT(done[i], done[i - 1]) << i;

    // As many frames as reading each range alone: a piece ends on a frame's end.
    const std::size_t frames = ReadFrames().size();
    EXPECT_EQ(frames, 3u + (longLength + kMaxReadChunk - 1) / kMaxReadChunk);
}

TEST_F(FlashReaderE2e, ASinkThatRefusesEndsTheReadBackThere) {
    Start();
    const std::vector<FlashRange> ranges = {{0x3000, 300}, {0x3200, 300}};
    for (const bool before : {true, false}) {
        SCOPED_TRACE(before);
        const std::size_t framesBefore = ReadFrames().size();
        RecordingSink sink;
        (before ? sink.refuseBefore : sink.refuseAfter) = 1;
        ReadBackResult result;
        {
            auto exchange = port_.LockExchange();
            result = ReadBack(port_, ranges, sink, {});
        }
        EXPECT_TRUE(result.link);
        EXPECT_EQ(result.sinkError, before ? "before" : "after");
        // Refused before it is read, the second range sends no frame.
        EXPECT_EQ(ReadFrames().size() - framesBefore, before ? 2u : 4u);
    }
}

}  // namespace
}  // namespace pellrun
