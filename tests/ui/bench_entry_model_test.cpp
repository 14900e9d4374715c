// The bench's entry as an operator makes it: who and which batch, remembered across runs and
// shown in the status line with the batch's count; a scanned serial held for the next module,
// warned of when the batch has it written already.
#include "ui/bench_entry_model.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <utility>

#include "tests/support/temp_folder.h"

namespace {

using namespace pellrun::ui;
using pellrun::BenchEntry;

// A record of done modules: the count of each batch, and the row of each (batch, serial). It
// answers at once, as a worker's answer arrives.
struct FakeRecord {
    std::map<std::string, std::int64_t> done;
    std::map<std::pair<std::string, std::string>, std::int64_t> serials;

    BenchRecordQueries AnswerTo(BenchEntryModel& bench) {
        return {[this, &bench](const std::string& batch) {
                    bench.BatchCounted(batch, done.count(batch) ? done[batch] : 0);
                },
                [this, &bench](const std::string& batch, const std::string& serial) {
                    const auto found = serials.find({batch, serial});
                    bench.SerialLookedUp(batch, serial,
                                         found == serials.end()
                                             ? std::nullopt
                                             : std::optional<std::int64_t>(found->second));
                }};
    }
};

TEST(BenchEntryModelTest, TheEntryIsRememberedAcrossRunsAndRefusedWithAControlCharacter) {
    pellrun::testing::TempFolder folder;
    const std::string settings = (folder.Path() / "settings.ini").string();
    {
        BenchEntryModel bench(settings);
        EXPECT_TRUE(bench.SetEntry({" 王工 ", "工单 2027-01 ", 500}));
        EXPECT_FALSE(bench.SetEntry({"王\n工", "B-8", 10}));
        EXPECT_EQ(bench.EntryRefusal(), kControlCharacterRefusal);
        EXPECT_EQ(bench.Entry().batch, "工单 2027-01");
    }
    BenchEntryModel next(settings);
    EXPECT_EQ(next.Entry().operatorName, "王工");
    EXPECT_EQ(next.Entry().batch, "工单 2027-01");
    EXPECT_EQ(next.Entry().target, 500);
    // What every record row of the bench reads.
    EXPECT_EQ(pellrun::LoadBenchEntry(settings).operatorName, "王工");
}

// A settings file that cannot be written keeps the old entry and says so, not that a text held a
// control character.
TEST(BenchEntryModelTest, AnEntryThatCannotBeSavedIsRefusedForThatReason) {
    pellrun::testing::TempFolder folder;
    std::ofstream(folder.Path() / "a-file");  // no folder can be made in its place
    BenchEntryModel bench((folder.Path() / "a-file" / "settings.ini").string());
    EXPECT_FALSE(bench.SetEntry({"王工", "B-7", 0}));
    EXPECT_EQ(bench.EntryRefusal(), kEntryNotSavedRefusal);
    EXPECT_EQ(bench.Entry().batch, "");
    EXPECT_EQ(bench.StatusText(), "");
}

TEST(BenchEntryModelTest, TheTargetIsEmptyOrAWholeNumberInRange) {
    const struct {
        const char* typed;
        std::optional<int> target;
    } cases[] = {{"", 0},
                 {"  ", 0},
                 {"500", 500},
                 {" 12 ", 12},
                 {"1000000", 1000000},
                 {"0", std::nullopt},
                 {"1000001", std::nullopt},
                 {"-3", std::nullopt},
                 {"5x", std::nullopt},
                 {"99999999999", std::nullopt}};
    for (const auto& c : cases)
        EXPECT_EQ(BenchEntryModel::ParseTarget(c.typed), c.target) << c.typed;
}

TEST(BenchEntryModelTest, TheStatusLineShowsWhoWhichBatchAndHowFarItIs) {
    FakeRecord record;
    record.done = {{"B-7", 312}, {"B-8", 4}};
    const struct {
        BenchEntry entry;
        const char* status;
    } cases[] = {
        {{"", "", 0}, ""},
        {{"王工", "B-7", 500}, "操作员：王工　批次：B-7　本批 312 / 500"},
        {{"王工", "", 500}, "操作员：王工"},  // no batch: nothing to count
        {{"", "B-8", 0}, "批次：B-8　本批 4"},
        {{"李四", "B-9", 20}, "操作员：李四　批次：B-9　本批 0 / 20"},
    };
    BenchEntryModel bench;
    bench.SetQueries(record.AnswerTo(bench));
    int notices = 0;
    bench.Observe([&] { ++notices; });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        const int before = notices;
        ASSERT_TRUE(bench.SetEntry(c.entry));
        EXPECT_EQ(bench.StatusText(), c.status);
        EXPECT_GT(notices, before);
    }
    // A module of the batch ends done: the count comes from the record again.
    ASSERT_TRUE(bench.SetEntry({"王工", "B-7", 500}));
    record.done["B-7"] = 313;
    bench.RecountBatch();
    EXPECT_EQ(bench.StatusText(), "操作员：王工　批次：B-7　本批 313 / 500");
    // A late answer for a batch no longer entered changes nothing.
    bench.BatchCounted("B-8", 4);
    EXPECT_EQ(bench.StatusText(), "操作员：王工　批次：B-7　本批 313 / 500");
    // Without a record the count is not shown rather than shown as 0.
    BenchEntryModel alone;
    ASSERT_TRUE(alone.SetEntry({"王工", "B-7", 500}));
    EXPECT_EQ(alone.StatusText(), "操作员：王工　批次：B-7");
}

TEST(BenchEntryModelTest, AScannedSerialGoesToTheNextModuleAndARepeatIsWarnedOf) {
    FakeRecord record;
    record.serials = {{{"B-7", "SN-0042"}, 418}};
    BenchEntryModel bench;
    bench.SetQueries(record.AnswerTo(bench));
    ASSERT_TRUE(bench.SetEntry({"王工", "B-7", 0}));

    // The scanner types the serial and its Enter.
    bench.ScanSerial("SN-0041\r\n");
    EXPECT_EQ(bench.TakeWarning(), "");
    EXPECT_EQ(bench.PendingSerial(), "SN-0041");
    // Scanned again before the module started: the later scan counts.
    bench.ScanSerial("SN-0042");
    EXPECT_EQ(bench.TakeWarning(), "序列号 SN-0042 在本批已写过（记录 418）");
    EXPECT_EQ(bench.TakeWarning(), "");  // told once
    EXPECT_EQ(bench.TakeSerial(), "SN-0042");
    EXPECT_EQ(bench.TakeSerial(), "");  // the module after has none unless scanned
    EXPECT_EQ(bench.PendingSerial(), "");

    // In another batch the serial is new.
    ASSERT_TRUE(bench.SetEntry({"王工", "B-8", 0}));
    bench.ScanSerial("SN-0042");
    EXPECT_EQ(bench.TakeWarning(), "");
    EXPECT_EQ(bench.TakeSerial(), "SN-0042");
    // An answer that comes after the batch changed warns of nothing.
    bench.SerialLookedUp("B-7", "SN-0042", 418);
    EXPECT_EQ(bench.TakeWarning(), "");
}

// 多路下载: each socket's scan waits for its own socket's module; a serial held for two modules at
// once is warned of as soon as it is scanned, and one the batch holds done as the window's is.
TEST(BenchEntryModelTest, EachSocketHoldsItsOwnSerialAndOneHeldTwiceIsWarnedOf) {
    FakeRecord record;
    record.serials = {{{"B-7", "SN-0042"}, 418}};
    BenchEntryModel bench;
    bench.SetQueries(record.AnswerTo(bench));
    ASSERT_TRUE(bench.SetEntry({"王工", "B-7", 0}));
    const int first = BenchEntryModel::SocketSerialSlot(0);
    const int second = BenchEntryModel::SocketSerialSlot(1);

    bench.ScanSerial("SN-0050", first);
    bench.ScanSerial("SN-0051", second);
    EXPECT_EQ(bench.TakeWarning(), "");
    EXPECT_EQ(bench.PendingSerial(), "");  // the window's own field holds none
    EXPECT_EQ(bench.TakeSerial(second), "SN-0051");
    EXPECT_EQ(bench.TakeSerial(second), "");
    EXPECT_EQ(bench.PendingSerial(first), "SN-0050");

    const struct {
        const char* serial;
        int slot;
        const char* warning;
    } scans[] = {
        {"SN-0050", second, "序列号 SN-0050 已扫给第 1 路的模块"},
        {"SN-0042", first, "序列号 SN-0042 在本批已写过（记录 418）"},
        {"SN-0060", BenchEntryModel::kWindowSerial, ""},
        {"SN-0060", first, "序列号 SN-0060 已扫入主窗口的序列号栏"},
    };
    for (const auto& scan : scans) {
        SCOPED_TRACE(scan.serial);
        bench.ScanSerial(scan.serial, scan.slot);
        EXPECT_EQ(bench.TakeWarning(), scan.warning);
        EXPECT_EQ(bench.PendingSerial(scan.slot), scan.serial);
    }

    // The sockets changed: theirs are gone, the window's stays.
    bench.ForgetSocketSerials();
    EXPECT_EQ(bench.PendingSerial(first), "");
    EXPECT_EQ(bench.PendingSerial(second), "");
    EXPECT_EQ(bench.PendingSerial(), "SN-0060");
}

}  // namespace
