// The engine's honest ends: nothing sent for a refused plan, a pass read back after the line has
// drained, one repair that rewrites a sector exactly as the pass wrote it, and no count for a
// pass that was stopped or failed.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/download/flash_image.h"
#include "core/download/layout_plan.h"
#include "core/download/station.h"
#include "core/download/verification.h"
#include "tests/core/download/engine_fixture.h"

namespace pellrun {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Lines = std::vector<std::string>;
using testing::EngineTest;
using testing::PatternAudio;
using testing::Settle;
using testing::WavBytes;
using testing::WavLayout;

constexpr std::uint8_t kOld = testing::kOldFlashByte;
// The bytes of the two reads of sector 0 before each pass.
constexpr int kSectorZeroRead = 2 * 104;

class HonestEngineTest : public EngineTest {
  protected:
    void StartModuleWith(std::vector<zelmo::Fault> faults, int eraseMs = 0) {
        module_ = testing::StartUsedModule(std::move(faults), eraseMs, 0x20000);
        ASSERT_TRUE(module_);
    }

    DownloadJob VerifiedJob(VerifyMode mode) {
        DownloadJob job = Job();
        job.verify = mode;
        return job;
    }

    void RunJob(const DownloadJob& job) {
        ASSERT_TRUE(Start(job));
        WaitForWorker();
    }

    // Three recordings (to 0x3FFF) into a module with one fault, verified in `mode`.
    void RunThreeRecordings(zelmo::Fault fault, VerifyMode mode) {
        StartModuleWith({fault});
        AddRecordings({1000, 300, 9000});
        front_.promptAnswers = {0};
        RunJob(VerifiedJob(mode));
    }

    // The module ended done after `repairs` rounds and holds the pass.
    void ExpectMended(int repairs) {
        EXPECT_EQ(OnlyEnd().outcome, ModuleOutcome::Done);
        EXPECT_EQ(OnlyEnd().repairs, repairs);
        EXPECT_TRUE(HoldsThePass(0x4000));
    }

    Bytes Expected() const {
        const FlashImage image = BuildFlashImage(PlanLayout(Job().files));
        EXPECT_TRUE(image.ok()) << image.error;
        return image.bytes;
    }

    // The module holds what the pass writes from sector 1 up to `end`.
    ::testing::AssertionResult HoldsThePass(std::uint32_t end) const {
        return testing::HoldsImage(*module_, Expected(), end);
    }

    // Runs to the stop hook the test set, stops as "下载停止" does, and checks that the pass is
    // neither counted nor prompted, and says so.
    void ExpectStopped(bool preview = false) {
        front_.promptAnswers = {1};
        RunAndStop(preview);
        EXPECT_EQ(front_.passes, 0);
        EXPECT_EQ(front_.prompts, 0);
        ASSERT_EQ(front_.ends.size(), 1u);
        EXPECT_EQ(front_.ends[0].outcome, ModuleOutcome::Stopped);
    }

    const ModuleEnd& OnlyEnd() {
        EXPECT_EQ(front_.ends.size(), 1u);
        if (front_.ends.empty()) front_.ends.emplace_back();
        return front_.ends[0];
    }

    std::size_t FramesIn() const { return testing::FramesIn(*module_); }
};

// The pass's writing lines: what the module receives, without the reads and purges around them.
Lines Writes(const Lines& lines) {
    Lines writes;
    for (const std::string& line : lines)
        if (line == "WE" || line.rfind("E ", 0) == 0 || line.rfind("S ", 0) == 0 ||
            line.rfind("D ", 0) == 0 || line.rfind("PP ", 0) == 0 || line.rfind("P ", 0) == 0)
            writes.push_back(line);
    return writes;
}

// The writes after the read-back began: the first whole read answer after the pass erased the
// table's sector.
Lines RepairWrites(const Lines& trace) {
    const auto pass = std::find(trace.begin(), trace.end(), "E 001000");
    const auto readBack = std::find(pass, trace.end(), "R 255");
    return Writes(Lines(readBack, trace.end()));
}

TEST_F(HonestEngineTest, APlanThatCannotBeWrittenSendsNothing) {
    StartModuleWith({});
    AddRecordings({100});
    WavLayout foreign;
    foreign.sampleRate = 44100;
    foreign.audio = PatternAudio(100);
    folder_.Write("rec001.wav", WavBytes(foreign));
    front_.rows.push_back("rec001.wav");

    EXPECT_FALSE(Start(Job()));
    EXPECT_FALSE(station_.WorkerExists());
    const DownloadPreflight preflight = PreflightDownload(Job().files, false);
    EXPECT_EQ(preflight.refusal, PlanRefusal::HasRefusedRows);
    EXPECT_EQ(preflight.text,
              "以下文件不能下载，其编号将留空：\nrec001.wav：不支持 44100 Hz 8 位\n");
    Settle(*module_);
    EXPECT_EQ(FramesIn(), 0u);
    EXPECT_EQ(module_->FlashAt(0x1000, 16), Bytes(16, kOld));
}

TEST_F(HonestEngineTest, RefusedRowsAcceptedOnceAreSkippedWithoutAMessage) {
    StartModuleWith({});
    AddRecordings({100, 300, 200});
    folder_.Write("rec001.wav", Bytes{'n', 'o', 't', ' ', 'a', ' ', 'w', 'a', 'v', 'e'});
    DownloadJob job = Job();
    job.skipRefused = true;
    front_.promptAnswers = {0};

    RunJob(job);

    EXPECT_EQ(OnlyEnd().outcome, ModuleOutcome::Done);
    EXPECT_EQ(front_.passes, 1);
    EXPECT_EQ(module_->FlashAt(0x1001, 1), Bytes{3});
    EXPECT_EQ(module_->FlashAt(0x1020, 16), Bytes(16, 0xFF));  // number 2 left empty
    EXPECT_TRUE(HoldsThePass(0x2000));
    EXPECT_EQ(front_.Progress(1), "0%");
    EXPECT_EQ(front_.Progress(2), "100%");
}

TEST_F(HonestEngineTest, AVerifiedPassReadsOnlyAfterTheLineHasDrained) {
    StartModuleWith({});
    AddRecordings({1000, 300, 5000});
    front_.promptAnswers = {0};
    RunJob(VerifiedJob(VerifyMode::Quick));

    EXPECT_EQ(front_.passes, 1);
    EXPECT_EQ(OnlyEnd().outcome, ModuleOutcome::Done);
    EXPECT_EQ(OnlyEnd().verified, VerifyMode::Quick);
    EXPECT_EQ(OnlyEnd().repairs, 0);
    EXPECT_TRUE(front_.Saw(StationPhase::Verifying));
    // After the last audio byte: the drain, then reads only.
    const Lines lines = trace_.Lines();
    const auto lastData = std::find_if(lines.rbegin(), lines.rend(),
                                       [](const std::string& l) { return l.rfind("D ", 0) == 0; });
    ASSERT_NE(lastData, lines.rend());
    const Lines after(lastData.base(), lines.end());
    ASSERT_FALSE(after.empty());
    EXPECT_EQ(after.front(), "U");  // answers that came late are dropped before the reads
    EXPECT_TRUE(Writes(after).empty());
    EXPECT_TRUE(HoldsThePass(0x3000));
    EXPECT_TRUE(module_->Violations().empty());
}

TEST_F(HonestEngineTest, ARepairRewritesTheSectorExactlyAsThePassWroteIt) {
    // The address byte of the stream write at 0x002100 is garbled: that page lands nowhere.
    // (Bytes are counted from the handshake on; sector 0 is read twice before the pass, 104 bytes
    // each.)
    RunThreeRecordings({zelmo::FaultKind::CorruptByte, 4643 + kSectorZeroRead}, VerifyMode::Quick);

    ExpectMended(1);
    EXPECT_EQ(OnlyEnd().verified, VerifyMode::Full);  // quick found something: all was read
    EXPECT_EQ(front_.passes, 1);

    // The pass's writes in sector 2, and the repair's, are the same lines.
    const Lines writes = Writes(trace_.Lines());
    const auto firstErase = std::find(writes.begin(), writes.end(), "E 002000");
    ASSERT_NE(firstErase, writes.end());
    const auto secondErase = std::find(firstErase + 1, writes.end(), "E 002000");
    ASSERT_NE(secondErase, writes.end()) << "sector 2 was not rewritten";
    const auto thirdSector = std::find(firstErase, writes.end(), "E 003000");
    ASSERT_NE(thirdSector, writes.end());
    // Up to the last chunk of sector 2 (sector 3's erase follows it).
    const auto lastChunk = std::find_if(std::make_reverse_iterator(thirdSector),
                                        std::make_reverse_iterator(firstErase),
                                        [](const std::string& l) { return l.rfind("D ", 0) == 0; });
    Lines pass(firstErase, lastChunk.base());
    Lines repair(secondErase, writes.end());
    ASSERT_GE(repair.size(), pass.size());
    repair.resize(pass.size());
    EXPECT_EQ(repair, pass);
    EXPECT_EQ(std::count(writes.begin(), writes.end(), "E 003000"), 1) << "only sector 2 again";

    // Three read-backs: the quick one, the full one it escalated to, and the repair's recheck,
    // each counted once from 0 to its own total.
    ASSERT_EQ(front_.readBacks.size(), 3u);
    const StationPhase told[] = {StationPhase::Verifying, StationPhase::Verifying,
                                 StationPhase::Rechecking};
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const auto& counts = front_.readBacks[i].counts;
        EXPECT_EQ(front_.readBacks[i].phase, told[i]);
        ASSERT_FALSE(counts.empty());
        for (std::size_t k = 1; k < counts.size(); ++k) {
            EXPECT_GT(counts[k].first, counts[k - 1].first) << k;
            EXPECT_EQ(counts[k].second, counts[0].second) << k;
        }
        EXPECT_EQ(counts.back().first, counts.back().second);
    }
    EXPECT_LT(front_.readBacks[0].counts.back().second, front_.readBacks[1].counts.back().second);
    EXPECT_EQ(front_.readBacks[1].counts.back().second, front_.readBacks[2].counts.back().second);
}

TEST_F(HonestEngineTest, ADifferenceThatStaysFailsTheModule) {
    StartModuleWith({{zelmo::FaultKind::StuckByte, 0x2005}});
    AddRecordings({1000, 5000});
    RunJob(VerifiedJob(VerifyMode::Quick));

    EXPECT_EQ(front_.passes, 0);
    EXPECT_EQ(front_.prompts, 0);
    const ModuleEnd& end = OnlyEnd();
    EXPECT_EQ(end.outcome, ModuleOutcome::Failed);
    EXPECT_EQ(end.failure, FailureKind::Verification);
    EXPECT_EQ(end.firstDifference, 0x2005u);
    EXPECT_EQ(end.recording, 2);
    EXPECT_EQ(end.file, "rec001.wav");
    // A round that mends nothing ends the repairs.
    EXPECT_EQ(end.repairs, 1);
    // The worn byte only needs bits cleared, but programming it in place does not take: its
    // sector is erased and written again.
    const Lines repair = RepairWrites(trace_.Lines());
    EXPECT_NE(std::find(repair.begin(), repair.end(), "S 002005 1"), repair.end());
    EXPECT_NE(std::find(repair.begin(), repair.end(), "E 002000"), repair.end());
}

// The module's end carries the erase time its answers showed: the flash's own busy time, not
// the line's; none when the module never answers an erase in time.
TEST_F(HonestEngineTest, TheEndSaysHowLongTheModulesErasesTook) {
    const struct {
        int eraseMs;  // the virtual flash's busy time per sector
        std::optional<int> atLeast, below;
    } cases[] = {
        {0, 0, 25},
        {40, 35, 90},                       // the pty has no wire time to take off
        {150, std::nullopt, std::nullopt},  // past the pass's 104 ms answer wait
    };
    AddRecordings({1000, 9000});
    for (const auto& c : cases) {
        SCOPED_TRACE("erase " + std::to_string(c.eraseMs) + " ms");
        front_.ends.clear();
        StartModuleWith({}, c.eraseMs);
        RunJob(VerifiedJob(VerifyMode::Off));
        const ModuleEnd& end = OnlyEnd();
        ASSERT_EQ(end.eraseMs.has_value(), c.atLeast.has_value());
        if (!c.atLeast) continue;
        EXPECT_EQ(end.outcome, ModuleOutcome::Done);
        EXPECT_GE(*end.eraseMs, *c.atLeast);
        EXPECT_LT(*end.eraseMs, *c.below);
    }
}

// A port's first module is estimated with the flash class's typical erase time; the next with
// the one the first module's answers showed, which a slow flash (70 ms) makes longer.
TEST_F(HonestEngineTest, TheNextModuleIsEstimatedWithTheEraseTimeTheLastOneShowed) {
    StartModuleWith({}, 70);
    AddRecordings({1000, 9000});
    front_.promptAnswers = {1, 0};
    front_.onPrompt = [this] { module_->Exchange(); };
    RunJob(VerifiedJob(VerifyMode::Off));
    ASSERT_EQ(front_.ends.size(), 2u);
    ASSERT_TRUE(front_.ends[0].eraseMs);
    const int measured = *front_.ends[0].eraseMs;
    EXPECT_GE(measured, 65);

    const LayoutPlan plan = PlanLayout(Job().files);
    ASSERT_EQ(front_.estimates.size(), 2u);
    const ModuleEstimate& first = front_.estimates[0];
    EXPECT_EQ(first.module, 1);
    EXPECT_EQ(first.erase.from, EraseTimeFrom::Typical);
    EXPECT_EQ(first.erase.ms, kTypicalSectorEraseMs);
    EXPECT_DOUBLE_EQ(first.seconds, plan.EstimateSeconds(115200));
    const ModuleEstimate& second = front_.estimates[1];
    EXPECT_EQ(second.module, 2);
    EXPECT_EQ(second.erase.from, EraseTimeFrom::Measured);
    EXPECT_EQ(second.erase.ms, measured);
    EXPECT_DOUBLE_EQ(second.seconds, plan.EstimateSeconds(115200, measured));
    // 3 erases (the table's sector and 2 of audio), each 20 ms or more beyond the typical.
    EXPECT_GT(second.seconds - first.seconds, 3 * 0.020);
}

// One audio byte inverted in the middle of a page (0x002253): a full verification finds and
// repairs it; the quick one does not read there.
TEST_F(HonestEngineTest, FullVerificationFindsAByteInTheMiddleOfAPage) {
    RunThreeRecordings({zelmo::FaultKind::CorruptByte, 5000 + kSectorZeroRead}, VerifyMode::Full);
    ExpectMended(1);
}

// A byte whose programmed bits were lost (0x002253 arrives as FF) is programmed again by itself,
// without an erase.
TEST_F(HonestEngineTest, ABytesLostBitsAreProgrammedAgainInPlace) {
    RunThreeRecordings({zelmo::FaultKind::BlankByte, 5000 + kSectorZeroRead}, VerifyMode::Full);
    ExpectMended(1);
    EXPECT_EQ(RepairWrites(trace_.Lines()), (Lines{"P 1", "WE", "S 002253 1", "D 1"}));
}

// A read answer garbled once on its way back (the 21st of the read-back; the two reads of
// sector 0 before the pass come first) costs a second read of that byte, no write.
TEST_F(HonestEngineTest, AReadAnswerGarbledOnceCostsNoRewrite) {
    RunThreeRecordings({zelmo::FaultKind::ReadFlip, 2 + 21}, VerifyMode::Full);
    ExpectMended(0);
    EXPECT_TRUE(RepairWrites(trace_.Lines()).empty());
    const Lines lines = trace_.Lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "R 9"), lines.end())
        << "the garbled byte was read again with a frame of its own";
}

// The read of the configuration block before the pass comes back garbled: the block is read
// again, so nothing is "restored" from the garbled reading and sector 0 keeps what it held.
TEST_F(HonestEngineTest, AGarbledReadOfTheConfigurationRestoresNothing) {
    RunThreeRecordings({zelmo::FaultKind::ReadFlip, 1}, VerifyMode::Full);
    ExpectMended(0);
    EXPECT_EQ(module_->FlashAt(0, 0x60), Bytes(0x60, kOld));
    const Lines writes = Writes(trace_.Lines());
    EXPECT_EQ(std::count(writes.begin(), writes.end(), "E 000000"), 0);
}

TEST_F(HonestEngineTest, QuickVerificationDoesNotReadTheMiddleOfAPage) {
    RunThreeRecordings({zelmo::FaultKind::CorruptByte, 5000 + kSectorZeroRead}, VerifyMode::Quick);
    EXPECT_EQ(OnlyEnd().repairs, 0);
    EXPECT_EQ(module_->FlashAt(0x2253, 1)[0], static_cast<std::uint8_t>(~Expected()[0x2253]));
}

TEST_F(HonestEngineTest, AStopDuringTheTableNeverCounts) {
    StartModuleWith({});
    AddRecordings({3000, 3000});
    front_.onModuleStarted = StopHere();
    ExpectStopped();
    EXPECT_EQ(front_.Progress(0), "0 %");  // its entry written, no chunk
}

TEST_F(HonestEngineTest, AStopDuringTheAudioNeverCounts) {
    StartModuleWith({});
    AddRecordings({3000, 3000});
    front_.onProgress = [this](int row, const std::string& text) {
        if (row == 1 && text != "0%") StopHere()();
    };
    ExpectStopped();
}

TEST_F(HonestEngineTest, AStopDuringAPreviewNeverCounts) {
    StartModuleWith({});
    AddRecordings({3000, 3000});
    front_.previewStarts = true;
    front_.onProgress = [this](int row, const std::string& text) {
        if (row == 0 && text == "100%") StopHere()();
    };
    ExpectStopped(true);
    EXPECT_EQ(front_.previewsClosed, 1);
}

TEST_F(HonestEngineTest, AStopDuringTheVerificationNeverCounts) {
    StartModuleWith({});
    AddRecordings({3000, 3000});
    front_.onPhase = [this](StationPhase phase) {
        if (phase == StationPhase::Verifying) StopHere()();
    };
    ExpectStopped();
}

TEST_F(HonestEngineTest, AStopWhileWaitingForAModuleIsNoPass) {
    StartModuleWith({{zelmo::FaultKind::Silent, 0}});
    AddRecordings({100});
    front_.onPhase = [this](StationPhase phase) {
        if (phase == StationPhase::WaitingForModule) StopHere()();
    };
    RunAndStop();
    EXPECT_TRUE(front_.ends.empty());
    EXPECT_EQ(front_.passes, 0);
}

// The read-back time shown before a download is the wire time of exactly the read frames and
// answers the verification exchanges with a clean module, sector 0 before and after included,
// and a millisecond's turnaround for each.
TEST_F(HonestEngineTest, TheReadBackEstimateIsTheLineTimeOfTheReadsSent) {
    AddRecordings({1000, 300, 9000, 5000});
    LayoutPlan plan;
    for (VerifyMode mode : {VerifyMode::Full, VerifyMode::Quick}) {
        SCOPED_TRACE(VerifyModeName(mode));
        StartModuleWith({});
        plan = PlanLayout(Job().files);
        front_.ends.clear();
        front_.promptAnswers = {0};
        const std::size_t from = trace_.Events().size();
        RunJob(VerifiedJob(mode));
        EXPECT_EQ(OnlyEnd().outcome, ModuleOutcome::Done);
        EXPECT_EQ(OnlyEnd().repairs, 0);

        std::uint64_t readBytes = 0;  // read frames out, their answers in
        int frames = 0;
        bool answering = false;
        const std::vector<TraceEvent> events = trace_.Events();
        for (std::size_t i = from; i < events.size(); ++i) {
            const TraceEvent& event = events[i];
            if (event.kind == TraceKind::Write) {
                const Bytes& b = event.bytes;
                answering = b.size() >= 8 && b[0] == 0xC0 && b[3] == 0x02 && b[4] == 0x03;
                if (answering) {
                    readBytes += static_cast<std::uint64_t>(event.result);
                    ++frames;
                }
            } else if (event.kind == TraceKind::Read && answering && event.result > 0) {
                readBytes += static_cast<std::uint64_t>(event.result);
            }
        }
        for (const int baud : {115200, 9600})
            EXPECT_NEAR(VerifySeconds(plan, mode, baud),
                        static_cast<double>(readBytes) * 10.0 / baud + frames * 0.001, 1e-9)
                << baud;
        port_.CloseComPort();
        module_->Stop();
    }
    EXPECT_EQ(VerifySeconds(plan, VerifyMode::Off, 115200), 0.0);
}

// Without the handshake the pass is still read back: a module that answers is checked as
// usual; one that never answers is sent, not verified, and never counted.
TEST_F(HonestEngineTest, WithoutHandshakeAModuleIsStillReadBack) {
    StartModuleWith({});
    AddRecordings({100});
    DownloadJob job = VerifiedJob(VerifyMode::Full);
    job.noHandshake = true;
    RunJob(job);
    EXPECT_EQ(OnlyEnd().outcome, ModuleOutcome::Done);
    EXPECT_EQ(OnlyEnd().verified, VerifyMode::Full);
    EXPECT_EQ(front_.passes, 1);
}

TEST_F(HonestEngineTest, WithoutHandshakeASilentModuleIsNeverDone) {
    for (VerifyMode mode : {VerifyMode::Full, VerifyMode::Quick, VerifyMode::Off}) {
        StartModuleWith({{zelmo::FaultKind::Silent, 0}});
        front_.ends.clear();
        front_.passes = 0;
        front_.rows.clear();
        AddRecordings({100});
        DownloadJob job = VerifiedJob(mode);
        job.noHandshake = true;
        RunJob(job);
        EXPECT_EQ(OnlyEnd().outcome, ModuleOutcome::Unverified) << VerifyModeName(mode);
        EXPECT_EQ(front_.passes, 0) << VerifyModeName(mode);
        port_.CloseComPort();
        module_->Stop();
    }
}

}  // namespace
}  // namespace pellrun
