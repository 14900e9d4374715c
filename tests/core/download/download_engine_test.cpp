#include "core/download/station.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "core/download/file_table.h"
#include "tests/core/download/engine_fixture.h"

namespace pellrun {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Lines = std::vector<std::string>;
using testing::EngineTest;

// Table records are stored as two equal copies, so 8 bytes fill a 16-byte slot. The second copy is
// taken from the parameter, because inserting a vector's own range into itself is not allowed.
Bytes Twice(Bytes record) {
    Bytes twice = record;
    twice.insert(twice.end(), record.begin(), record.end());
    return twice;
}

// Keeps the lines that start with the prefix, in trace order. The trailing space in a prefix
// matters where one is given, as it ties the match to the whole operation name.
Lines Matching(const Lines& lines, const std::string& prefix) {
    Lines matching;
    std::copy_if(lines.begin(), lines.end(), std::back_inserter(matching),
                 [&](const std::string& line) { return line.rfind(prefix, 0) == 0; });
    return matching;
}

// The reads of the configuration block and its copies that come before each pass: twice, until
// two readings agree.
const Lines kConfigReadOnce = {"U",
                               "X C0 06 68 02 03 00 00 00" +
                                   [] {
                                       std::string zeros;
                                       // The eight header bytes plus 0x60 (96) zeros make 104
                                       // bytes, the same count as in the "R 104" line that
                                       // follows.
                                       for (int i = 0; i < 0x60; ++i)
                                           zeros += " 00";
                                       return zeros;
                                   }(),
                               "R 104"};
// Built from kConfigReadOnce, so it must stay below it: globals in one source file are initialized
// in the order they are defined.
const Lines kConfigRead = [] {
    Lines twice = kConfigReadOnce;
    twice.insert(twice.end(), kConfigReadOnce.begin(), kConfigReadOnce.end());
    return twice;
}();

Lines Joined(std::initializer_list<Lines> parts) {
    Lines all;
    for (const Lines& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Drops opens, closes and the handshake so a trace starts with the pass's writing.
Lines AfterHandshake(const Lines& lines) {
    auto read = std::find(lines.begin(), lines.end(), "R 127");
    // A trace without the handshake gives an empty list, which then fails the caller's size check
    // instead of running past the end.
    return read == lines.end() ? Lines{} : Lines(read + 1, lines.end());
}

TEST_F(EngineTest, ThreeRecordingsLandByteExactWithTheirTable) {
    StartModule();
    // Filling the flash with 0x5A makes a skipped erase or an unwritten filler byte visible, since
    // neither would read as 0xFF.
    module_->WriteFlash(0, Bytes(0x10000, 0x5A));  // a module full of old recordings
    const auto audio = AddRecordings({1000, 300, 5000});
    front_.promptAnswers = {0};

    RunToEnd();

    const Lines lines = trace_.Lines();
    const Lines head =
        Joined({{"O", "H", "P 5", "M0", "P 500", "R 127"},
                kConfigRead,
                {"M1", "P 50", "WE", "P 5", "U", "E 001000", "R 4", "P 35", "WE", "PP 001000", "WE",
                 "PP 001010", "P 1", "WE", "S 001080 128", "D 128"}});
    // Guards the range built on the next line, which would otherwise run past the end of a shorter
    // trace.
    ASSERT_GE(lines.size(), head.size());
    EXPECT_EQ(Lines(lines.begin(), lines.begin() + head.size()), head);
    EXPECT_EQ(Matching(lines, "E "), (Lines{"E 001000", "E 002000"}));
    EXPECT_EQ(Matching(lines, "PP "), (Lines{"PP 001000", "PP 001010", "PP 001020", "PP 001030"}));
    const Lines streams = Matching(lines, "S ");
    // The first stream carries only 128 bytes because it starts at 0x1080 and ends at the page
    // boundary 0x1100. The first recording ends at 0x1468, yet its last page is still sent as 256
    // bytes, and the second recording starts on the next page, 0x1500.
    const Lines firstStreams = {"S 001080 128", "S 001100 256", "S 001200 256", "S 001300 256",
                                "S 001400 256", "S 001500 256", "S 001600 256", "S 001700 256"};
    EXPECT_EQ(Lines(streams.begin(), streams.begin() + 8), firstStreams);
    const auto erase2 = std::find(lines.begin(), lines.end(), "E 002000");
    ASSERT_NE(erase2, lines.end());
    // Entering a new sector erases it first. Its first page is then split: 240 bytes go out before
    // the pause of 35, and the remaining 16 follow as a stream of their own at 0x20F0.
    EXPECT_EQ(Lines(erase2 + 1, erase2 + 6), (Lines{"R 4", "WE", "S 002000 240", "D 240", "P 35"}));
    EXPECT_NE(std::find(streams.begin(), streams.end(), "S 0020F0 16"), streams.end());
    EXPECT_EQ(streams.back(), "S 002A00 256");

    // The first byte of a record is or ends in a sum over its other bytes. Here the sum comes
    // first: 03 plus six times FF is 5FD, so FD is stored, followed by the recording count.
    EXPECT_EQ(Flash(0x1000, 16), Twice({0xFD, 0x03, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    // An entry holds the start address, the end address just past the audio, and the low byte of
    // their sum. 0x1080 plus 1000 bytes is 0x1468, and 10 + 80 + 14 + 68 is 10C, so the last byte
    // is 0C.
    EXPECT_EQ(Flash(0x1010, 16), Twice({0x00, 0x00, 0x10, 0x80, 0x00, 0x14, 0x68, 0x0C}));
    EXPECT_EQ(Flash(0x1020, 16), Twice({0x00, 0x00, 0x15, 0x00, 0x00, 0x16, 0x2C, 0x57}));
    EXPECT_EQ(Flash(0x1030, 16), Twice({0x00, 0x00, 0x17, 0x00, 0x00, 0x2A, 0x88, 0xC9}));
    EXPECT_EQ(Flash(0x1080, 1000), audio[0]);
    EXPECT_EQ(Flash(0x1500, 300), audio[1]);
    EXPECT_EQ(Flash(0x1700, 5000), audio[2]);
    EXPECT_EQ(Flash(0x2A88, 0x78), Bytes(0x78, 0xFF));  // filler after the last recording
    EXPECT_EQ(Flash(0x0000, 16), Bytes(16, 0x5A));      // no configuration held: sector 0 kept
    EXPECT_TRUE(module_->Violations().empty()) << module_->Violations().front();

    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(front_.Progress(row), "100%");
    // The front notes a started row as its number and an ended row as -1 minus its number, so this
    // sequence shows that each row ends before the next one starts.
    EXPECT_EQ(front_.selected, (std::vector<int>{0, -1, 1, -2, 2, -3}));
    EXPECT_EQ(front_.passes, 1);
    EXPECT_EQ(front_.prompts, 1);
    ASSERT_EQ(front_.ends.size(), 1u);
    EXPECT_EQ(front_.ends[0].outcome, ModuleOutcome::Done);
    EXPECT_EQ(front_.phases,
              (std::vector<StationPhase>{StationPhase::Connecting, StationPhase::Writing,
                                         StationPhase::Verifying}));
}

TEST_F(EngineTest, AudioStartFollowsTheRecordingCount) {
    struct Case {
        int count;
        const char* firstStream;
    };
    // The table ends at 0x1010 plus 16 bytes per recording, and audio never starts below 0x1080.
    // Seven recordings just fit under that floor, eight push the start to 0x1090 with 112 bytes
    // left in the page, and 255 end the table exactly at 0x2000.
    for (Case c : {Case{1, "S 001080 128"}, Case{7, "S 001080 128"}, Case{8, "S 001090 112"},
                   Case{255, "S 002000 1"}}) {
        testing::TempFolder folder;
        front_.rows.clear();
        for (int i = 0; i < c.count; ++i) {
            testing::WavLayout wav;
            wav.audio = {0x42};
            const std::string name = "r" + std::to_string(1000 + i) + ".wav";
            folder.Write(name, testing::WavBytes(wav));
            front_.rows.push_back(name);
        }
        StartModule();
        // The trace still holds the previous round, whose streams would be counted again.
        trace_.Clear();
        ASSERT_TRUE(Start(JobFor(module_->PortPath(), folder.Path())));
        WaitForWorker();
        const Lines streams = Matching(trace_.Lines(), "S ");
        ASSERT_EQ(streams.size(), static_cast<std::size_t>(c.count)) << c.count;
        EXPECT_EQ(streams.front(), c.firstStream) << c.count;
        // The cast keeps the low byte of the sum: for a count of 1 it is 5FB, stored as FB, and
        // for 255 it is 6F9, stored as F9.
        EXPECT_EQ(Flash(0x1000, 2), (Bytes{static_cast<std::uint8_t>(0xFF * 6 + c.count),
                                           static_cast<std::uint8_t>(c.count)}));
        EXPECT_TRUE(module_->Violations().empty()) << c.count;
        port_.CloseComPort();
        module_->Stop();
    }
}

TEST_F(EngineTest, RecordingAtASectorBoundaryAndAnEmptyOne) {
    StartModule();
    // The first recording ends exactly at 0x2000; the second (100 bytes) starts on the sector;
    // the third is empty; the fourth starts right after the second, inside its page.
    const auto audio = AddRecordings({0x2000 - 0x1080, 100, 0, 50});
    RunToEnd();

    const Lines lines = trace_.Lines();
    const Lines streams = Matching(lines, "S ");
    EXPECT_NE(std::find(streams.begin(), streams.end(), "S 002000 100"), streams.end());
    // The 100 bytes at 0x2000 were sent without filler, so the next audio starts at 0x2064 inside
    // the same page, and 156 bytes complete that page.
    EXPECT_EQ(streams.back(), "S 002064 156");
    // An empty recording still gets an entry, with start and end both 0x2064. The sum 20 + 64 + 20
    // + 64 is 108, stored as 08.
    EXPECT_EQ(Flash(0x1030, 8), (Bytes{0x00, 0x00, 0x20, 0x64, 0x00, 0x20, 0x64, 0x08}));
    EXPECT_EQ(Flash(0x2000, 100), audio[1]);
    EXPECT_EQ(Flash(0x2064, 50), audio[3]);
    EXPECT_EQ(front_.Progress(2), "100%");
    EXPECT_TRUE(module_->Violations().empty()) << module_->Violations().front();
}

// Rows the operator agreed to leave empty (a refused format, a file gone since the listing) get
// no entry and take no flash: the next accepted recording starts where the first one would.
TEST_F(EngineTest, UnreadableAndRefusedFilesGetNoEntryAndTakeNoSpace) {
    StartModule();
    module_->WriteFlash(0x1000, Bytes(0x1000, 0x5A));  // an old table under the new one
    const auto audio = AddRecordings({300, 300, 300});
    testing::WavLayout stereo;
    stereo.channels = 2;
    stereo.audio = testing::PatternAudio(300);
    folder_.Write(front_.rows[0], testing::WavBytes(stereo));
    std::filesystem::remove(folder_.Path() / front_.rows[1]);
    // The job has to be made after the files were changed, because JobFor reads the sizes at that
    // moment and gives the removed file a size of -1.
    DownloadJob job = Job();
    job.skipRefused = true;

    // RunToEnd would build a job of its own and lose skipRefused, so the test starts and waits by
    // itself.
    ASSERT_TRUE(Start(job));
    WaitForWorker();

    EXPECT_EQ(Flash(0x1000, 2), (Bytes{0xFD, 0x03}));  // three numbers, two of them empty
    EXPECT_EQ(Flash(0x1010, 32), Bytes(32, 0xFF));
    // The third slot is used because rows keep their numbers even when earlier ones are empty. The
    // address is still the first audio address: 0x1080 plus 300 is 0x11AC, and 10 + 80 + 11 + AC
    // is 14D, stored as 4D.
    EXPECT_EQ(Flash(0x1030, 8), (Bytes{0x00, 0x00, 0x10, 0x80, 0x00, 0x11, 0xAC, 0x4D}));
    EXPECT_EQ(Flash(0x1080, 300), audio[2]);
    EXPECT_EQ(front_.ends.size(), 1u);  // the operator was asked once, before the start
    EXPECT_EQ(front_.Progress(0), "0%");
    EXPECT_EQ(front_.Progress(1), "0%");
    EXPECT_EQ(front_.Progress(2), "100%");
    EXPECT_EQ(front_.passes, 1);
    EXPECT_TRUE(module_->Violations().empty()) << module_->Violations().front();
}

TEST_F(EngineTest, HeldConfigurationIsRestoredAfterSectorZeroIsErased) {
    StartModule();
    ConfigFrame frame{};
    // The first eight bytes are the frame's header and do not reach the flash. The block begins
    // with 0x11 0x22, which is what address 0 must hold at the end.
    const Bytes block = {0xC0, 0x06, 0x18, 0x03, 0x02, 0x00, 0x00, 0x00, 0x11, 0x22};
    std::copy(block.begin(), block.end(), frame.begin());
    AddRecordings({10});
    DownloadJob job = Job();
    job.configFrame = frame;
    ASSERT_TRUE(Start(job));
    WaitForWorker();

    const Lines pass = AfterHandshake(trace_.Lines());
    // Sector 0 is erased and written back before the pass goes on, and this happens only after
    // both configuration reads.
    const Lines prepare = Joined({kConfigRead,
                                  {"M1", "P 50", "WE", "WE", "P 5", "U", "E 000000", "R 4", "P 90",
                                   "WE", "P 50", "PP 000000", "M1"}});
    ASSERT_GE(pass.size(), prepare.size());
    EXPECT_EQ(Lines(pass.begin(), pass.begin() + prepare.size()), prepare);
    EXPECT_EQ(Flash(0, 2), (Bytes{0x11, 0x22}));
}

TEST_F(EngineTest, NextModuleAfterContinue) {
    StartModule();
    AddRecordings({10});
    front_.promptAnswers = {1, 0};
    front_.onPrompt = [this] { module_->Exchange(); };
    std::vector<std::string> firstRow;
    front_.onProgress = [&](int row, const std::string& text) {
        if (row == 0 && (firstRow.empty() || firstRow.back() != text)) firstRow.push_back(text);
    };
    RunToEnd();
    EXPECT_EQ(front_.passes, 2);
    EXPECT_EQ(Matching(trace_.Lines(), "O").size(), 2u);  // each pass reopens the port
    // The second pass starts from "0%" again.
    EXPECT_EQ(firstRow, (std::vector<std::string>{"0%", "0 %", "100%", "0%", "0 %", "100%"}));
}

TEST_F(EngineTest, StopDuringTheAudioKeepsTheRowsPercentage) {
    StartModule();
    AddRecordings({300, 5000, 300});
    front_.promptAnswers = {1};  // the worker ends whatever the answer
    // The hook blocks the worker inside the progress call until the stop flag is up, so the stop
    // falls at a known point. For 5000 bytes, "25 %" means 1250 to 1299 bytes done.
    front_.onProgress = [this, hold = StopHere()](int row, const std::string& text) {
        if (row == 1 && text == "25 %") hold();
    };
    RunAndStop();

    EXPECT_EQ(front_.Progress(0), "100%");
    EXPECT_EQ(front_.Progress(1), "25 %");
    EXPECT_EQ(front_.Progress(2), "0%");
    EXPECT_EQ(front_.passes, 0);  // a stopped module is not done
    EXPECT_EQ(front_.prompts, 0);
    // The interrupted row is still reported as ended (-2), and the third row is never started.
    EXPECT_EQ(front_.selected, (std::vector<int>{0, -1, 1, -2}));
}

TEST_F(EngineTest, StopBeforeTheTableStillWritesTheFirstEntry) {
    StartModule();
    AddRecordings({300, 300});
    front_.onModuleStarted = StopHere();  // right before the preparation and the table header
    RunAndStop();

    // The stop is raised before any of the table is written, yet the header and the first entry
    // still go out. The second entry at 0x1020 and all audio are left out.
    EXPECT_EQ(Matching(trace_.Lines(), "PP "), (Lines{"PP 001000", "PP 001010"}));
    EXPECT_TRUE(Matching(trace_.Lines(), "S ").empty());
    EXPECT_EQ(front_.passes, 0);  // a stopped module is not done
    EXPECT_EQ(front_.prompts, 0);
}

TEST_F(EngineTest, StopWhileWaitingForAModuleEndsWithoutThePrompt) {
    StartModule({{zelmo::FaultKind::Silent, 0}});
    AddRecordings({10});
    front_.onPhase = [hold = StopHere()](StationPhase phase) {
        if (phase == StationPhase::WaitingForModule) hold();
    };
    // The module never answers, so without the stop the worker would go on waiting. The hook holds
    // it in that phase until the flag is raised.
    RunAndStop();
    EXPECT_TRUE(front_.Saw(StationPhase::WaitingForModule));
    EXPECT_TRUE(front_.ends.empty());  // no module began
    EXPECT_EQ(front_.prompts, 0);
    EXPECT_EQ(front_.passes, 0);
}

TEST_F(EngineTest, StopDuringAPreviewClosesIt) {
    StartModule();
    AddRecordings({10, 10});
    // With a preview running, the worker waits for PreviewEnded before it goes on, so here only
    // the stop can end that wait.
    front_.previewStarts = true;  // and never reports its end
    front_.onProgress = [hold = StopHere()](int row, const std::string& text) {
        if (row == 0 && text == "100%") hold();
    };
    RunAndStop(true);
    EXPECT_EQ(front_.previews.size(), 1u);
    EXPECT_EQ(front_.previewsClosed, 1);
    EXPECT_EQ(front_.prompts, 0);  // a stopped module is not done
}

TEST_F(EngineTest, PreviewEndLetsTheNextRecordingGo) {
    StartModule();
    AddRecordings({10, 10});
    front_.previewStarts = true;
    front_.onProgress = [this](int, const std::string& text) {
        // Called from the worker's own thread, so PreviewEnded must not wait for the worker. A
        // preview that ended by itself is not closed again, which is why previewsClosed stays 0.
        if (text == "100%") station_.PreviewEnded();
    };
    RunToEnd(true);
    EXPECT_EQ(front_.previews.size(), 2u);
    EXPECT_EQ(front_.previewsClosed, 0);
    EXPECT_EQ(front_.Progress(1), "100%");
}

TEST_F(EngineTest, StartWhileAWorkerExistsOnlyResetsTheFlags) {
    StartModule();
    AddRecordings({10});
    // The prompt is a moment when the worker surely exists. The second Start returns false and
    // runs no second job, but it still takes over the preview choice and clears the stop flag.
    front_.onPrompt = [this] {
        EXPECT_FALSE(Start(Job(), true));
        EXPECT_EQ(station_.PreviewFlag(), 1);
        EXPECT_EQ(station_.StopFlag(), 0);
    };
    RunToEnd();
    EXPECT_EQ(front_.passes, 1);
}

TEST_F(EngineTest, StopWithNoWorkerDoesNothing) {
    // The fixture's TearDown makes this same call after tests whose worker has already ended, so
    // it must be harmless then.
    station_.StopDownloadThread([] {});
    EXPECT_EQ(station_.StopFlag(), 0);
}

TEST_F(EngineTest, PortThatCannotBeReopenedEndsTheWorker) {
    AddRecordings({10});
    // JobFor is used directly because Job() asks the module for its port path and no module was
    // started. Start itself succeeds: the port is opened by the worker, which reports the failure
    // through the front.
    ASSERT_TRUE(Start(JobFor("/nonexistent/tty", folder_.Path())));
    WaitForWorker();
    ASSERT_EQ(front_.portFailures.size(), 1u);
    EXPECT_EQ(front_.portFailures[0].error, LinkError::PortMissing);
    EXPECT_FALSE(front_.portFailures[0].osMessage.empty());  // the system's reason travels along
    EXPECT_TRUE(station_.Tally().portFailed);
    EXPECT_TRUE(front_.ends.empty());
    EXPECT_EQ(front_.prompts, 0);
}

TEST_F(EngineTest, LostPortEndsThePassAsAFailure) {
    StartModule();
    AddRecordings({3000, 300});
    front_.onProgress = [this](int row, const std::string& text) {
        // The first stream carries 128 of the 3000 bytes, which is 4 percent rounded down, so the
        // port closes right after it.
        if (row == 0 && text == "4 %") port_.CloseComPort();  // the adapter is unplugged
    };
    RunToEnd();
    ASSERT_EQ(front_.ends.size(), 1u);
    EXPECT_EQ(front_.ends[0].outcome, ModuleOutcome::Failed);
    EXPECT_EQ(front_.ends[0].failure, FailureKind::Link);
    EXPECT_FALSE(front_.ends[0].link.ok());
    EXPECT_EQ(front_.Progress(0), "4 %");
    EXPECT_EQ(front_.Progress(1), "0%");
    EXPECT_EQ(front_.passes, 0);
    EXPECT_EQ(front_.prompts, 0);
}

// Two ports, two engines and two modules in one process: each module gets its own folder, written
// at the same time, byte for byte.
TEST(TwoModulesTest, TwoPortObjectsWriteTwoModulesAtTheSameTime) {
    // The station holds a reference to the front, so the front must be declared before it. Members
    // are destroyed in reverse order, which also lets the station go first.
    struct Bench {
        std::unique_ptr<zelmo::VirtualModule> module = testing::StartStrictModule();
        testing::TempFolder folder;
        testing::RecordingFront front;
        Station station{front};
        std::vector<Bytes> audio;
    };
    Bench stations[2];
    for (int s = 0; s < 2; ++s) {
        Bench& station = stations[s];
        ASSERT_TRUE(station.module);
        // Sizes and audio patterns differ between the two benches, so bytes that reached the wrong
        // module would show up in the comparison.
        for (std::size_t size : {5000u + 700u * s, 1500u}) {
            testing::WavLayout wav;
            wav.audio = testing::PatternAudio(size, static_cast<std::uint8_t>(17 + 90 * s));
            const std::string name = "rec" + std::to_string(station.audio.size()) + ".wav";
            station.folder.Write(name, testing::WavBytes(wav));
            station.audio.push_back(wav.audio);
        }
    }
    for (Bench& station : stations) {
        DownloadJob job;
        job.portPath = station.module->PortPath();
        job.folder = station.folder.Path();
        job.files = ScanFolder(station.folder.Path());
        ASSERT_TRUE(station.station.Start(job, {}, false));
    }
    // Waiting starts only after both workers were started, otherwise the two downloads would run
    // one after the other.
    for (Bench& station : stations)
        station.station.Wait();
    for (int s = 0; s < 2; ++s) {
        Bench& station = stations[s];
        ASSERT_FALSE(station.station.WorkerExists());
        testing::Settle(*station.module);
        // Rounds the end of the first recording up to the next page. For the first bench 0x1080
        // plus 5000 is 9224, which gives 9472 or 0x2500, and the second bench gets 0x2700.
        const auto second =
            static_cast<std::uint32_t>((0x1080 + station.audio[0].size() + 255) / 256 * 256);
        EXPECT_EQ(station.module->FlashAt(0x1080, station.audio[0].size()), station.audio[0]) << s;
        EXPECT_EQ(station.module->FlashAt(second, station.audio[1].size()), station.audio[1]) << s;
        EXPECT_EQ(station.module->FlashAt(0x1000, 2), (Bytes{0xFC, 0x02})) << s;
        EXPECT_TRUE(station.module->Violations().empty()) << s;
        EXPECT_EQ(station.front.passes, 1) << s;
        ASSERT_EQ(station.front.ends.size(), 1u) << s;
        // The job leaves its verify mode untouched, unlike the jobs of the fixture, which ask for
        // Quick.
        EXPECT_EQ(station.front.ends[0].verified, VerifyMode::Full) << s;  // by default
        station.station.Port().CloseComPort();
        station.module->Stop();
    }
}

}  // namespace
}  // namespace pellrun
