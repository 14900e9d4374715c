/*
 * Checks the pure byte work of reading flash, with no port involved: building a read frame,
 * accepting its answer, and decoding the table area into a header and entries. The table tests
 * build their input with the same record functions a download uses, then change or cut single
 * bytes to see which flag reacts. A decoded table keeps damaged and erased entries and marks them,
 * so callers have to look at the flags.
 */
#include "core/download/flash_reader.h"

#include <gtest/gtest.h>

#include "core/download/file_table.h"

namespace pellrun {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The table area from 0x001000 as a download writes it: header twice, each entry twice.
Bytes TableBytes(int count, const std::vector<Record>& entries) {
    // The header's count is independent of how many entries are given, which lets tests build a
    // table that announces more than it holds.
    Bytes bytes;
    const auto twice = [&](const Record& record) {
        const auto both = Twice(record);
        bytes.insert(bytes.end(), both.begin(), both.end());
    };
    twice(HeaderRecord(count));
    for (const Record& entry : entries)
        twice(entry);
    return bytes;
}

TEST(FlashReader, ReadFrameBytes) {
    // The third byte is the whole frame's length, 15 + 8 = 23 = 0x17, and the address fills bytes
    // 5 to 7, highest first. The zeros after it make room for the data.
    EXPECT_EQ(SpiReadFrame(0x000001, 15),
              (Bytes{0xC0, 0x06, 0x17, 0x02, 0x03, 0x00, 0x00, 0x01, 0, 0, 0, 0,
                     0,    0,    0,    0,    0,    0,    0,    0,    0, 0, 0}));
    // The largest chunk: 247 + 8 = 255 still fits the one length byte, and the read ends exactly
    // at 0x800000.
    const Bytes longest = SpiReadFrame(0x7FFF09, 247);
    ASSERT_EQ(longest.size(), 255u);
    EXPECT_EQ(Bytes(longest.begin(), longest.begin() + 8),
              (Bytes{0xC0, 0x06, 0xFF, 0x02, 0x03, 0x7F, 0xFF, 0x09}));
    EXPECT_EQ(SpiReadFrame(0, 1000).size(), 255u);  // never more than a frame holds
}

TEST(FlashReader, AnswerMustBeWholeAndEchoTheHeader) {
    const Bytes frame = SpiReadFrame(0x002000, 4);
    Bytes answer = frame;
    // Only the bytes after the 8 header bytes change, as in a real answer; the data itself must
    // not matter to the check.
    std::fill(answer.begin() + 8, answer.end(), 0x5A);
    EXPECT_TRUE(IsReadAnswer(frame, answer));
    EXPECT_FALSE(IsReadAnswer(frame, Bytes(answer.begin(), answer.end() - 1)));
    EXPECT_FALSE(IsReadAnswer(frame, {}));
    Bytes otherAddress = answer;
    // The middle address byte turns 0x002000 into 0x003000, so a whole answer to another read is
    // refused.
    otherAddress[6] = 0x30;
    EXPECT_FALSE(IsReadAnswer(frame, otherAddress));
}

TEST(FlashReader, DecodesAWrittenTable) {
    const Bytes bytes =
        TableBytes(3, {EntryRecord(0, 0x1080, 0x1468), EntryRecord(1, 0x1500, 0x162C),
                       EntryRecord(3, 0x1700, 0x2A88)});
    const FileTable table = DecodeFileTable(bytes);
    EXPECT_FALSE(table.headerErased);
    EXPECT_TRUE(table.headerOk);
    ASSERT_EQ(table.count, 3);
    ASSERT_EQ(table.entries.size(), 3u);
    // Numbers count from 1, while the index into entries counts from 0.
    EXPECT_EQ(table.entries[2].number, 3);
    EXPECT_EQ(table.entries[2].formatCode, 3);
    EXPECT_EQ(table.entries[2].start, 0x1700u);
    EXPECT_EQ(table.entries[2].end, 0x2A88u);
    for (const TableEntry& entry : table.entries)
        EXPECT_TRUE(entry.ok()) << entry.number;
}

TEST(FlashReader, TellsErasedAndDamagedRecords) {
    struct Case {
        const char* what;
        std::size_t byte;  // offset in the table area to change
        std::uint8_t value;
        bool headerOk, copiesAgree, checkOk, erased;
        int count;
    };
    // Entry 0 lies at 16..31 (first copy 16..23, second 24..31); 0xFB is the header's own check.
    const Case cases[] = {
        {"intact", 0, 0xFB, true, true, true, false, 1},
        {"second entry copy differs", 27, 0x00, true, false, true, false, 1},
        {"first entry copy damaged", 19, 0x00, true, false, false, false, 1},
        {"header second copy differs", 9, 0x02, false, true, true, false, 1},
        {"header first copy damaged", 1, 0x02, false, true, true, false, 1},  // count from copy 2
    };
    for (const Case& c : cases) {
        Bytes bytes = TableBytes(1, {EntryRecord(2, 0x1080, 0x1100)});
        bytes[c.byte] = c.value;
        const FileTable table = DecodeFileTable(bytes);
        EXPECT_EQ(table.headerOk, c.headerOk) << c.what;
        ASSERT_EQ(table.count, c.count) << c.what;
        ASSERT_EQ(table.entries.size(), 1u) << c.what;
        EXPECT_EQ(table.entries[0].copiesAgree, c.copiesAgree) << c.what;
        EXPECT_EQ(table.entries[0].checkOk, c.checkOk) << c.what;
        EXPECT_EQ(table.entries[0].erased, c.erased) << c.what;
    }
    // An entry that was never written.
    Bytes erasedEntry = TableBytes(2, {EntryRecord(0, 0x1080, 0x1100)});
    // Header and first entry take 16 bytes each; growing 32 to 48 adds 16 bytes of FF where the
    // second entry would be.
    erasedEntry.resize(48, 0xFF);
    const FileTable table = DecodeFileTable(erasedEntry);
    ASSERT_EQ(table.entries.size(), 2u);
    EXPECT_TRUE(table.entries[1].erased);
    EXPECT_FALSE(table.entries[1].ok());
}

TEST(FlashReader, ErasedOrShortArea) {
    const FileTable erased = DecodeFileTable(Bytes(4096, 0xFF));
    EXPECT_TRUE(erased.headerErased);
    EXPECT_FALSE(erased.headerOk);
    EXPECT_EQ(erased.count, 0);
    EXPECT_TRUE(erased.entries.empty());

    // One byte short of the 16 that the two header copies need.
    EXPECT_FALSE(DecodeFileTable(Bytes(15, 0x00)).headerOk);
    // Entries beyond the bytes given are left out.
    const Bytes cut = TableBytes(3, {EntryRecord(0, 0x1080, 0x1100)});
    // The header announces 3 entries, but the 32 bytes given hold only the first.
    EXPECT_EQ(DecodeFileTable(cut).entries.size(), 1u);
}

}  // namespace
}  // namespace pellrun
