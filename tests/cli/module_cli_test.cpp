// pellrun-cli list, extract, dump and verify end to end: the program against virtual modules
// written by a download.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "core/download/file_table.h"
#include "core/download/folder_listing.h"
#include "core/download/layout_plan.h"
#include "sim/virtual_module.h"
#include "tests/support/process.h"
#include "tests/support/virtual_module_fixture.h"
#include "tests/support/wav_fixture.h"

namespace pellrun {
namespace {

using testing::RunProcess;
using Bytes = std::vector<std::uint8_t>;

// The address is zero-padded to six upper-case digits, as the program prints it, so 0x1080 becomes
// "0x001080" and can be searched for in its output.
std::string Hex6(std::uint32_t address) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%06X", address);
    return text;
}

// A file that cannot be opened gives an empty vector and no error, so callers check the size or
// existence as well as the content.
Bytes ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Each test starts the built program as a separate process and judges it by exit code, output, the
// files left behind and the module's flash and events. The exit codes expected here are 3 for a
// folder that is refused, 4 for a link or read failure, 5 for a module whose content is erased,
// damaged or different, and 130 for a stop by signal.
class ModuleCliTest : public ::testing::Test {
  protected:
    std::unique_ptr<zelmo::VirtualModule> Module(std::vector<zelmo::Fault> faults = {}) {
        auto module = testing::StartStrictModule(std::move(faults));
        // A fatal ASSERT needs a function returning void, so this one records the failure and
        // still returns the pointer.
        EXPECT_TRUE(module);
        return module;
    }

    // Four recordings, one of each format, as a folder holds them.
    void FillFolder() {
        // The sizes fix the addresses that later tests spell out. Audio begins at 0x1080 and each
        // further recording at the next multiple of 256: 700 bytes end at 0x133C, so b.wav starts
        // at 0x1400. Changing a size here means recalculating those constants.
        const struct {
            const char* name;
            std::uint32_t rate;
            int bits;
            std::size_t size;
        } files[] = {{"a.wav", 11025, 8, 700},
                     {"b.wav", 11025, 16, 5000},
                     {"c.wav", 22050, 16, 301},
                     {"d.wav", 11025, 4, 1024}};
        for (const auto& f : files) {
            testing::WavLayout wav;
            wav.sampleRate = f.rate;
            wav.bitsPerSample = f.bits;
            // The 4-bit file gets a longer format chunk and an extra chunk before its data, so its
            // audio starts deeper in the file than that of the other three.
            if (f.bits == 4) {
                wav.formatChunkSize = 20;
                wav.chunksBeforeData = {"fact"};
            }
            // The low byte of the size goes in as second argument. It is different for each file:
            // 188, 136, 45 and 0.
            wav.audio = testing::PatternAudio(f.size, static_cast<std::uint8_t>(f.size));
            folder_.Write(f.name, testing::WavBytes(wav));
        }
    }

    testing::ProcessResult Cli(std::vector<std::string> args,
                               testing::ProcessOptions options = {}) {
        // The program's path must come first in the argument list. The vector is a copy, so the
        // caller's list stays as it was.
        args.insert(args.begin(), PELLRUN_CLI);
        return RunProcess(args, options);
    }

    // Writes `folder` into `module` with the download command.
    void Download(const zelmo::VirtualModule& module, const std::filesystem::path& folder) {
        const auto result =
            Cli({"download", "--port", module.PortPath(), "--modules", "1", folder.string()});
        // A fatal failure leaves only this helper, not the test that called it.
        ASSERT_EQ(result.exitCode, 0) << result.err;
        testing::Settle(module);
    }

    // Two entries of 8-bit audio; with `damaged` the second one's copies differ.
    static void WriteSmallTable(zelmo::VirtualModule& module, bool damaged = false) {
        // Records are 8 bytes and each is stored twice in a row. The header pair fills 0x1000 to
        // 0x100F, the first entry's pair starts at 0x1010 and the second's at 0x1020, 48 bytes in
        // all.
        const Record header = HeaderRecord(2);
        const Record entry = EntryRecord(0, 0x1080, 0x1100);
        Record other = EntryRecord(0, 0x1100, 0x1180);
        Bytes table;
        for (const Record& r : {header, header, entry, entry, other})
            table.insert(table.end(), r.begin(), r.end());
        // The loop has already stored the intact first copy, so only the second one changes. Byte
        // 2 is the middle byte of the start address: 0x1100 turns into 0x1200 while the check byte
        // keeps its old value.
        if (damaged) other[2] = 0x12;
        table.insert(table.end(), other.begin(), other.end());
        module.WriteFlash(0x1000, table);
        // One block of 0x100 bytes covers both recordings, 0x1080 to 0x1100 and 0x1100 to 0x1180.
        module.WriteFlash(0x1080, testing::PatternAudio(0x100));
    }

    // Input recordings go into `folder_` and everything the program writes into `work_`. Kept
    // apart, an output file can never be scanned as a recording, and a test can demand that
    // `work_` is empty.
    testing::TempFolder folder_;
    testing::TempFolder work_;
};

TEST_F(ModuleCliTest, ExtractedFolderDownloadsIntoTheSameModule) {
    FillFolder();
    auto first = Module();
    Download(*first, folder_.Path());
    const auto extracted = work_.Path() / "out";
    // Worked out from the sizes in FillFolder: 0x1400 + 5000 = 0x2788, rounded up to 0x2800 for
    // the third, which ends 301 bytes later at 0x292D.
    const std::uint32_t starts[] = {0x1080, 0x1400, 0x2800, 0x2A00};
    const std::uint32_t ends[] = {0x133C, 0x2788, 0x292D, 0x2E00};
    const auto result = Cli({"extract", "--port", first->PortPath(), extracted.string()});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    for (const char* name : {"001.wav", "002.wav", "003.wav", "004.wav"})
        EXPECT_TRUE(std::filesystem::exists(extracted / name)) << name;

    auto second = Module();
    // The extracted names are numbered in recording order, so the second download gives each
    // recording its old number and address.
    Download(*second, extracted);
    // 80 bytes: the header's two copies and two copies of each of the four entries. The audio is
    // compared range by range below, which leaves the gaps between recordings out.
    EXPECT_EQ(second->FlashAt(0x1000, 16 + 16 * 4), first->FlashAt(0x1000, 16 + 16 * 4));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(second->FlashAt(starts[i], ends[i] - starts[i]),
                  first->FlashAt(starts[i], ends[i] - starts[i]))
            << i;
    EXPECT_TRUE(first->Violations().empty());
}

// A trace file that cannot be written (a full disk) is said once; the download is as without it.
TEST_F(ModuleCliTest, TraceToAFullDiskWarnsOnceAndChangesNothing) {
    FillFolder();
    auto module = Module();
    const auto result = Cli({"--trace", "/dev/full", "download", "--port", module->PortPath(),
                             "--modules", "1", folder_.Path().string()});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    // Writes to /dev/full fail with ENOSPC, and the expected text takes its wording from the same
    // system message.
    const std::string warning =
        "--trace: cannot write /dev/full: " + std::string(std::strerror(ENOSPC));
    const std::size_t first = result.err.find(warning);
    EXPECT_NE(first, std::string::npos) << result.err;
    // The search resumes one character after the first match, so a second warning anywhere later
    // would be found.
    EXPECT_EQ(result.err.find(warning, first + 1), std::string::npos) << result.err;
    testing::Settle(*module);
    EXPECT_EQ(Cli({"verify", "--port", module->PortPath(), folder_.Path().string()}).exitCode, 0);
}

TEST_F(ModuleCliTest, DumpEqualsTheImageOverTheUsedRange) {
    FillFolder();
    auto module = Module();
    Download(*module, folder_.Path());
    const auto file = work_.Path() / "flash.bin";
    const auto result = Cli({"dump", "--port", module->PortPath(), "-o", file.string()});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const Bytes dump = ReadFile(file);
    const std::uint32_t end = 0x2E00;  // the end of the last recording
    // The size is fatal because the comparison below relies on it. The dump starts at address 0,
    // so an offset in the file is also the flash address.
    ASSERT_EQ(dump.size(), end);
    EXPECT_EQ(dump, module->FlashAt(0, end));
    EXPECT_NE(result.out.find("bytes/s"), std::string::npos) << result.out;
}

TEST_F(ModuleCliTest, VerifyEqualThenAChangedModuleByteAndAChangedTableEntry) {
    FillFolder();
    auto module = Module();
    Download(*module, folder_.Path());
    const LayoutPlan plan = PlanLayout(ScanFolder(folder_.Path()));
    const std::string folder = folder_.Path().string();
    for (const char* mode : {"full", "quick"}) {
        std::vector<std::string> args = {"verify", "--port", module->PortPath(), folder};
        // `mode` is a char pointer, so one side is made a string to compare the text and not the
        // addresses.
        if (mode == std::string("quick")) args.push_back("--quick");
        const auto clean = Cli(args);
        EXPECT_EQ(clean.exitCode, 0) << mode << clean.err;
        EXPECT_NE(clean.out.find(std::string("equal: the module holds ") + folder + " (verified " +
                                 mode + ")"),
                  std::string::npos)
            << clean.out;
    }

    // One byte in the middle of a page of recording 2, where only the full comparison looks.
    const std::uint32_t changed = plan.rows[1].start + 1000;
    // Here the address is 0x1400 + 1000 = 0x17E8, which is byte 232 of its page. If a new layout
    // moved it into the last 16 bytes, the test would stop here, before the quick run below is
    // expected to miss the change.
    ASSERT_LT(changed % 256, 240u);
    // Inverting the byte makes it differ whatever the recording holds there.
    module->WriteFlash(changed, {static_cast<std::uint8_t>(~module->FlashAt(changed, 1)[0])});
    const auto full = Cli({"verify", "--port", module->PortPath(), folder});
    EXPECT_EQ(full.exitCode, 5) << full.err;
    EXPECT_NE(full.out.find("at " + Hex6(changed) + " in recording 2 (b.wav)"), std::string::npos)
        << full.out;
    // The byte is still changed at this point: the same module that just failed the full
    // comparison passes the quick one.
    EXPECT_EQ(Cli({"verify", "--port", module->PortPath(), "--quick", folder}).exitCode, 0);

    // A changed entry is found by the quick comparison too, before the later audio.
    const std::uint32_t entryByte = 0x1010 + 16 * 2 + 3;
    // The address is 0x1033, in the first copy of the third entry: 0x1010 is the first entry, each
    // pair takes 16 bytes, and byte 3 is the low byte of the start address.
    module->WriteFlash(entryByte, {static_cast<std::uint8_t>(~module->FlashAt(entryByte, 1)[0])});
    const auto quick = Cli({"verify", "--port", module->PortPath(), "--quick", folder});
    EXPECT_EQ(quick.exitCode, 5) << quick.err;
    EXPECT_NE(quick.out.find("at " + Hex6(entryByte) + " in the file table"), std::string::npos)
        << quick.out;
    EXPECT_TRUE(module->Violations().empty());
}

// An answer garbled on its way back (the first: the table's first byte) is read again before the
// comparison calls the module different.
TEST_F(ModuleCliTest, VerifyReadsADifferenceAgainBeforeReportingIt) {
    FillFolder();
    auto module = Module({{zelmo::FaultKind::ReadFlip, 1}});
    const std::string folder = folder_.Path().string();
    // Verification is off so that the download does not use up the fault, which hits the first
    // read. It has to be waiting for the verify command.
    const auto download = Cli(
        {"download", "--port", module->PortPath(), "--modules", "1", "--verify", "off", folder});
    ASSERT_EQ(download.exitCode, 0) << download.err;
    testing::Settle(*module);
    const auto verify = Cli({"verify", "--port", module->PortPath(), folder});
    EXPECT_EQ(verify.exitCode, 0) << verify.out << verify.err;
    EXPECT_NE(verify.out.find("equal: the module holds "), std::string::npos) << verify.out;
}

TEST_F(ModuleCliTest, VerifyNamesTheRecordingOfAFileChangedSinceTheDownload) {
    FillFolder();
    auto module = Module();
    Download(*module, folder_.Path());
    // The plan is made before the file is edited. The edit replaces one byte and keeps the length,
    // so these addresses still hold afterwards.
    const LayoutPlan plan = PlanLayout(ScanFolder(folder_.Path()));
    const PlannedRow& row = plan.rows[2];  // c.wav
    const std::uint64_t offset = 123;
    {
        // Opening for both reading and writing keeps the existing content, where writing alone
        // would truncate the file. The enclosing block closes the stream, so the byte is on disk
        // before the program reads it.
        std::fstream file(folder_.Path() / "c.wav",
                          std::ios::in | std::ios::out | std::ios::binary);
        // `audioOffset` skips the chunks in front of the audio. Byte 123 of the audio lies at
        // 0x2800 + 123 = 0x287B in the module, the address the report must name.
        file.seekp(static_cast<std::streamoff>(row.audioOffset + offset));
        file.put(static_cast<char>(~module->FlashAt(row.start + offset, 1)[0]));
    }
    const auto result = Cli({"verify", "--port", module->PortPath(), folder_.Path().string()});
    EXPECT_EQ(result.exitCode, 5) << result.err;
    EXPECT_NE(result.out.find(Hex6(row.start + offset) + " in recording 3 (c.wav)"),
              std::string::npos)
        << result.out;
}

TEST_F(ModuleCliTest, VerifyRefusesWhatADownloadRefusesAndSendsNothing) {
    testing::TempFolder empty;
    testing::TempFolder refused;
    testing::WavLayout wav;
    wav.audio = testing::PatternAudio(300);
    refused.Write("a.wav", testing::WavBytes(wav));
    refused.Write("notes.txt", Bytes{'h', 'i'});
    const struct {
        const char* what;
        std::filesystem::path folder;
        const char* says;
    } cases[] = {{"empty folder", empty.Path(), ""},
                 {"a file that cannot be downloaded", refused.Path(), "notes.txt"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto module = Module();
        const auto result = Cli({"verify", "--port", module->PortPath(), c.folder.string()});
        EXPECT_EQ(result.exitCode, 3) << result.err;
        EXPECT_NE(result.err.find(c.says), std::string::npos) << result.err;
        testing::Settle(*module);
        EXPECT_TRUE(module->Events().empty());
    }

    // Downloaded leaving that number empty, the module equals the folder compared the same way.
    auto module = Module();
    const auto download = Cli({"download", "--port", module->PortPath(), "--modules", "1",
                               "--skip-refused", refused.Path().string()});
    ASSERT_EQ(download.exitCode, 0) << download.err;
    testing::Settle(*module);
    const auto skipped =
        Cli({"verify", "--port", module->PortPath(), "--skip-refused", refused.Path().string()});
    EXPECT_EQ(skipped.exitCode, 0) << skipped.err << skipped.out;
    // The empty number is what was asked: list and extract show it as empty and succeed.
    const auto listed = Cli({"list", "--port", module->PortPath(), "--json"});
    EXPECT_EQ(listed.exitCode, 0) << listed.err;
    EXPECT_NE(listed.out.find("\"format\": \"empty\""), std::string::npos) << listed.out;
    const auto extracted =
        Cli({"extract", "--port", module->PortPath(), (work_.Path() / "out").string()});
    EXPECT_EQ(extracted.exitCode, 0) << extracted.err;
    EXPECT_NE(extracted.err.find("is empty: nothing to extract"), std::string::npos)
        << extracted.err;
}

TEST_F(ModuleCliTest, VerifyLinkFailures) {
    FillFolder();
    const std::string folder = folder_.Path().string();
    const auto missing =
        Cli({"verify", "--port", (work_.Path() / "no-such-port").string(), folder});
    EXPECT_EQ(missing.exitCode, 4) << missing.err;

    // Every read answer from the first on is short, so repeating the read cannot help. The failure
    // is reported at 0x001000, where the table begins.
    auto module = Module({{zelmo::FaultKind::ReadDropFrom, 1}});
    const auto silent = Cli({"verify", "--port", module->PortPath(), folder});
    EXPECT_EQ(silent.exitCode, 4) << silent.err;
    EXPECT_NE(silent.err.find("read failed at 0x001000"), std::string::npos) << silent.err;
}

TEST_F(ModuleCliTest, ErasedModuleAndDamagedEntry) {
    auto module = Module();
    const auto erased = Cli({"list", "--port", module->PortPath()});
    EXPECT_EQ(erased.exitCode, 5);
    EXPECT_NE(erased.err.find("erased"), std::string::npos) << erased.err;

    WriteSmallTable(*module, true);
    const auto damaged = Cli({"list", "--port", module->PortPath()});
    EXPECT_EQ(damaged.exitCode, 5);
    EXPECT_NE(damaged.out.find("copies differ"), std::string::npos) << damaged.out;
    const auto dir = work_.Path() / "x";
    const auto extract = Cli({"extract", "--port", module->PortPath(), dir.string()});
    EXPECT_EQ(extract.exitCode, 5);
    // The intact recording is still extracted although the command as a whole ends with 5.
    EXPECT_TRUE(std::filesystem::exists(dir / "001.wav"));
    EXPECT_FALSE(std::filesystem::exists(dir / "002.wav"));
}

TEST_F(ModuleCliTest, ReadAnswerDroppedOnceIsAskedAgainAlwaysFails) {
    {
        // The second read (the entries) loses a byte once.
        auto module = Module({{zelmo::FaultKind::ReadDrop, 2}});
        // The table is put straight into the flash without a read frame, so the fault's count
        // starts with the list command: the header is read 1, the entries read 2.
        WriteSmallTable(*module);
        const auto result = Cli({"list", "--port", module->PortPath()});
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_NE(result.out.find("0x001100"), std::string::npos) << result.out;
    }
    auto module = Module({{zelmo::FaultKind::ReadDropFrom, 1}});
    const auto result = Cli({"list", "--port", module->PortPath()});
    EXPECT_EQ(result.exitCode, 4);
    EXPECT_NE(result.err.find("0x001000"), std::string::npos) << result.err;
    // Three tries of the header read, and nothing but read frames after the handshake.
    int reads = 0;
    // `rfind` with position 0 matches only at the start of the text. Only incoming frames count,
    // as the module's answers are events too.
    for (const zelmo::Event& event : module->Events())
        if (event.direction == "in" && event.meaning.rfind("read ", 0) == 0) ++reads;
    EXPECT_EQ(reads, 3);
}

TEST_F(ModuleCliTest, ReadsSendNothingButReadFrames) {
    FillFolder();
    auto module = Module();
    Download(*module, folder_.Path());
    // Events from this index on belong to the three reading commands. The download's own write
    // frames lie before it.
    const std::size_t before = module->Events().size();
    const auto file = work_.Path() / "all.bin";
    ASSERT_EQ(Cli({"list", "--port", module->PortPath()}).exitCode, 0);
    ASSERT_EQ(Cli({"dump", "--port", module->PortPath(), "-o", file.string()}).exitCode, 0);
    ASSERT_EQ(Cli({"verify", "--port", module->PortPath(), folder_.Path().string()}).exitCode, 0);
    testing::Settle(*module);
    const auto events = module->Events();
    for (std::size_t i = before; i < events.size(); ++i) {
        const std::string& meaning = events[i].meaning;
        if (events[i].direction != "in") continue;
        // Opening the link needs these two frames. A "mode 0x01" frame, which a download sends
        // when its pass begins, would fail the check.
        const bool handshake =
            meaning == "handshake preamble" || meaning.rfind("mode 0x00", 0) == 0;
        EXPECT_TRUE(handshake || meaning.rfind("read ", 0) == 0) << meaning;
    }
}

TEST_F(ModuleCliTest, CtrlCStopsALongDump) {
    auto module = Module();
    testing::ProcessOptions options;
    // With --all the dump covers the whole flash and needs no table, so an erased module will do.
    // The read has to last longer than these 700 ms for the signal to meet it.
    options.signalAfterMs = 700;
    const auto file = work_.Path() / "all.bin";
    const auto result =
        Cli({"dump", "--port", module->PortPath(), "--all", "-o", file.string()}, options);
    EXPECT_EQ(result.exitCode, 130) << result.err;
    EXPECT_NE(result.err.find("读取已停止"), std::string::npos) << result.err;
    EXPECT_FALSE(std::filesystem::exists(file));  // no image that is 0xFF where it was not read
    EXPECT_FALSE(std::filesystem::exists(work_.Path() / "all.bin.partial"));
}

// A read that fails partway leaves no file at all, also none under a temporary name.
TEST_F(ModuleCliTest, DumpAfterAReadFailureLeavesNoFile) {
    // Reads 1 and 2 are the table's, 3 the first piece of the dump; from the 4th on every answer
    // is short.
    auto module = Module({{zelmo::FaultKind::ReadDropFrom, 4}});
    WriteSmallTable(*module);
    const auto file = work_.Path() / "flash.bin";
    const auto result = Cli({"dump", "--port", module->PortPath(), "-o", file.string()});
    EXPECT_EQ(result.exitCode, 4) << result.err;
    EXPECT_NE(result.err.find("nothing written"), std::string::npos) << result.err;
    // Asking for an empty directory catches a leftover under any name, not just the two a test
    // could list.
    EXPECT_TRUE(std::filesystem::is_empty(work_.Path()));
}

// Without a table there is nothing to measure the dump by: it says so and points to --all.
TEST_F(ModuleCliTest, DumpOfAnErasedOrDamagedTablePointsToAll) {
    auto module = Module();
    const auto file = work_.Path() / "flash.bin";
    for (const bool damaged : {false, true}) {
        // The order of the loop matters: the module is erased in the first round, and this write
        // then damages it for the second.
        if (damaged) module->WriteFlash(0x1000, {0x02, 0x01, 0xFF});  // a header with a wrong check
        const auto result = Cli({"dump", "--port", module->PortPath(), "-o", file.string()});
        EXPECT_EQ(result.exitCode, 5) << damaged;
        EXPECT_NE(result.err.find(damaged ? "damaged" : "erased"), std::string::npos) << result.err;
        EXPECT_NE(result.err.find("--all"), std::string::npos) << result.err;
        EXPECT_FALSE(std::filesystem::exists(file)) << damaged;
    }
}

// Entries whose check byte is right but whose addresses no download writes are invalid: list
// says why, extract skips them (no 16 MB file), dump ends at the last valid recording.
TEST_F(ModuleCliTest, EntriesWithImpossibleAddressesAreInvalid) {
    struct Case {
        const char* name;
        std::uint32_t start, end;
        const char* why;
    };
    // Each case breaks one address rule and is otherwise well formed. 0xFFFFFF lies past the
    // flash's 0x800000 bytes, and 0x1010 is the first entry's own place in the table.
    const Case cases[] = {
        {"end 0xFFFFFF", 0x1100, 0xFFFFFF, "invalid: end beyond the flash"},
        {"end before start", 0x1180, 0x1100, "invalid: end before start"},
        {"start in sector 0", 0x0800, 0x0900, "invalid: start inside the configuration sector"},
        {"start in the table", 0x1010, 0x1100, "invalid: start inside the configuration sector"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto module = Module();
        WriteSmallTable(*module);
        // Byte 0 is the format, then come start and end as three bytes each, high byte first, and
        // the check byte last.
        Record bad = {0,
                      static_cast<std::uint8_t>(c.start >> 16),
                      static_cast<std::uint8_t>(c.start >> 8),
                      static_cast<std::uint8_t>(c.start),
                      static_cast<std::uint8_t>(c.end >> 16),
                      static_cast<std::uint8_t>(c.end >> 8),
                      static_cast<std::uint8_t>(c.end),
                      0};
        // The check byte is the sum of the other seven, modulo 256. For start 0x1100 and end
        // 0xFFFFFF that is 0x11 + 3 × 0xFF = 0x30E, stored as 0x0E.
        for (int i = 0; i < 7; ++i)
            bad[7] = static_cast<std::uint8_t>(bad[7] + bad[static_cast<std::size_t>(i)]);
        Bytes twice(bad.begin(), bad.end());
        twice.insert(twice.end(), bad.begin(), bad.end());
        // The index counts from 0, so this is the entry reported as recording 2. Both copies are
        // replaced alike; otherwise list would complain of differing copies and not of the
        // addresses.
        module->WriteFlash(EntryAddress(1), twice);

        const auto list = Cli({"list", "--port", module->PortPath(), "--json"});
        EXPECT_EQ(list.exitCode, 5);
        EXPECT_NE(list.out.find(std::string("\"ok\": false, \"check\": \"") + c.why),
                  std::string::npos)
            << list.out;

        const auto dir = work_.Path() / "x";
        // `work_` is shared by all the cases, and a 001.wav left from the one before would satisfy
        // the check below.
        std::filesystem::remove_all(dir);
        const auto extract = Cli({"extract", "--port", module->PortPath(), dir.string()});
        EXPECT_EQ(extract.exitCode, 5);
        EXPECT_NE(extract.err.find(std::string("recording 2 not extracted: ") + c.why),
                  std::string::npos)
            << extract.err;
        EXPECT_TRUE(std::filesystem::exists(dir / "001.wav"));
        EXPECT_FALSE(std::filesystem::exists(dir / "002.wav"));

        const auto file = work_.Path() / "flash.bin";
        const auto dump = Cli({"dump", "--port", module->PortPath(), "-o", file.string()});
        EXPECT_EQ(dump.exitCode, 0) << dump.err;
        // The dump ends where recording 1 does, 0x1080 + 0x80 = 0x1100. The invalid entry adds
        // nothing to its length and, unlike in list and extract, does not change the exit code.
        EXPECT_EQ(std::filesystem::file_size(file), 0x1100u);
    }
}

}  // namespace
}  // namespace pellrun
