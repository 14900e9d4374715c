/*
 * Pins the exact bytes of the table records and the addresses computed for entries and audio.
 */
#include "core/download/file_table.h"

#include <gtest/gtest.h>

namespace pellrun {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes ToBytes(const Record& record) {
    return Bytes(record.begin(), record.end());
}

TEST(FileTableTest, RecordsOfTheThreeRecordingExample) {
    EXPECT_EQ(ToBytes(HeaderRecord(3)), (Bytes{0xFD, 0x03, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    // The last byte is the low byte of the sum of those before it: 10 + 80 + 14 + 68 = 10C in hex,
    // so 0C.
    EXPECT_EQ(ToBytes(EntryRecord(0, 0x1080, 0x1468)),
              (Bytes{0x00, 0x00, 0x10, 0x80, 0x00, 0x14, 0x68, 0x0C}));
    EXPECT_EQ(ToBytes(EntryRecord(0, 0x1500, 0x162C)),
              (Bytes{0x00, 0x00, 0x15, 0x00, 0x00, 0x16, 0x2C, 0x57}));
    EXPECT_EQ(ToBytes(EntryRecord(0, 0x1700, 0x2A88)),
              (Bytes{0x00, 0x00, 0x17, 0x00, 0x00, 0x2A, 0x88, 0xC9}));
}

TEST(FileTableTest, AudioStartAndEntryAddresses) {
    struct Case {
        int count;
        std::uint32_t audioStart;
    };
    // Audio follows the last entry at 0x1010 + 16 * count, but not below 0x1080: 7 gives 0x1080, 8
    // gives 0x1090.
    for (Case c : {Case{1, 0x1080}, Case{7, 0x1080}, Case{8, 0x1090}, Case{255, 0x2000}})
        EXPECT_EQ(AudioStart(c.count), c.audioStart) << c.count;
    EXPECT_EQ(EntryAddress(0), 0x1010u);
    EXPECT_EQ(EntryAddress(254), 0x1FF0u);
}

}  // namespace
}  // namespace pellrun
