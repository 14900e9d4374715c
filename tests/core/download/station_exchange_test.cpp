// How a station awaits the next module: told new from done by its content, so a module left in
// place is never written again, one swapped with no gap at all is written once, and one put back
// that already holds the folder is left alone; several stations at once, and a stop ends all.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>

#include "core/download/flash_image.h"
#include "core/download/layout_plan.h"
#include "core/download/station.h"
#include "tests/core/download/engine_fixture.h"

namespace pellrun {
namespace {

using testing::EngineTest;

// Waits for a condition the station's thread makes true, giving up after `seconds`.
bool WaitFor(const std::function<bool()>& condition, int seconds = 60) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

class StationExchangeTest : public EngineTest {
  protected:
    void SetUp() override {
        options_.exchange = ExchangePolicy::HandsFree;
        options_.probePauseMs = 0;
        verify_ = VerifyMode::Full;
    }

    std::size_t Ends() {
        std::lock_guard lock(front_.mutex);
        return front_.ends.size();
    }
    std::size_t Exchanges() {
        std::lock_guard lock(front_.mutex);
        return front_.exchanges.size();
    }
};

TEST_F(StationExchangeTest, ADoneModuleLeftInPlaceIsNeverWrittenAgain) {
    StartModule();
    AddRecordings({3000, 500});
    ASSERT_TRUE(Start(Job()));
    ASSERT_TRUE(WaitFor([&] { return Ends() == 1; }));
    const int handshakes = module_->HandshakeCount();
    ASSERT_TRUE(WaitFor([&] { return module_->HandshakeCount() >= handshakes + 4; }));
    EXPECT_EQ(front_.modulesStarted.load(), 1);
    // The first module was new; the one just written is not "put back".
    EXPECT_EQ(front_.exchanges, std::vector<ExchangeEvent>{ExchangeEvent::NewModule});
    EXPECT_TRUE(front_.Saw(StationPhase::AwaitingNextModule));
}

// The next module is plugged in at once: the station never sees the port silent, yet writes it.
TEST_F(StationExchangeTest, ASwapWithNoGapIsWrittenOnce) {
    StartModule();
    AddRecordings({3000, 500});
    options_.modules = 2;
    ASSERT_TRUE(Start(Job()));
    ASSERT_TRUE(WaitFor([&] { return Ends() == 1; }));
    module_->Unplug();
    module_->PlugIn();
    WaitForWorker();
    EXPECT_EQ(module_->ModuleNumber(), 2);
    ASSERT_EQ(front_.ends.size(), 2u);
    EXPECT_EQ(front_.ends[1].outcome, ModuleOutcome::Done);
    EXPECT_EQ(front_.exchanges,
              (std::vector<ExchangeEvent>{ExchangeEvent::NewModule, ExchangeEvent::NewModule}));
    const FlashImage image = BuildFlashImage(PlanLayout(Job().files));
    EXPECT_TRUE(testing::HoldsImage(*module_, image.bytes, 0x3000));
}

TEST_F(StationExchangeTest, ASwapAfterAnAbsenceIsWrittenOnce) {
    StartModule();
    AddRecordings({500});
    options_.modules = 2;
    ASSERT_TRUE(Start(Job()));
    ASSERT_TRUE(WaitFor([&] { return Ends() == 1; }));
    module_->Unplug();
    ASSERT_TRUE(WaitFor([&] { return front_.Saw(StationPhase::WaitingForModule); }));
    module_->PlugIn();
    WaitForWorker();
    EXPECT_EQ(front_.modulesStarted.load(), 2);
    EXPECT_EQ(front_.passes, 2);
}

// A module that appears with this folder's table is read back in full: one holding the folder
// byte for byte is left alone (every module here starts with its image, so the station gives up
// waiting after the time it was given); one with a single wrong byte in the middle of a recording,
// table and last bytes right, is written as any other module.
TEST_F(StationExchangeTest, AModuleWithTheFoldersTableIsComparedInFull) {
    struct Case {
        const char* name;
        bool wrongByte;
        bool written;
    };
    for (const Case& c : {Case{"holds the folder", false, false},
                          Case{"one wrong byte in its middle", true, true}}) {
        SCOPED_TRACE(c.name);
        testing::TempFolder folder;
        testing::RecordingFront front;
        for (const std::size_t size : {7000u, 200u}) {
            testing::WavLayout wav;
            wav.audio = testing::PatternAudio(size, static_cast<std::uint8_t>(size));
            const std::string name = "rec" + std::to_string(size) + ".wav";
            folder.Write(name, testing::WavBytes(wav));
        }
        DownloadJob job;
        job.folder = folder.Path();
        job.files = ScanFolder(folder.Path());
        job.verify = VerifyMode::Full;
        const LayoutPlan plan = PlanLayout(job.files);
        FlashImage image = BuildFlashImage(plan);
        ASSERT_TRUE(image.ok());
        if (c.wrongByte) image.bytes[plan.rows[1].start + 3000] ^= 0x10;
        testing::TempFolder images;
        images.Write("module.bin", image.bytes);
        zelmo::Options sim;
        sim.strict = true;
        sim.imagePath = (images.Path() / "module.bin").string();
        zelmo::VirtualModule module(sim);
        ASSERT_TRUE(module.Start());
        job.portPath = module.PortPath();
        Station station(front);
        StationOptions options = options_;
        options.waitSeconds = 2;
        options.modules = 1;
        ASSERT_TRUE(station.Start(job, options, false));
        station.Wait();
        ASSERT_FALSE(front.exchanges.empty());
        if (c.written) {
            EXPECT_EQ(front.exchanges[0], ExchangeEvent::NewModule);
            ASSERT_EQ(front.ends.size(), 1u);
            EXPECT_EQ(front.ends[0].outcome, ModuleOutcome::Done);
            testing::Settle(module);
            EXPECT_TRUE(testing::HoldsImage(module, BuildFlashImage(plan).bytes, 0x4000));
        } else {
            EXPECT_EQ(front.exchanges[0], ExchangeEvent::AlreadyHoldsFolder);
            EXPECT_EQ(front.modulesStarted.load(), 0);
            EXPECT_TRUE(station.Tally().noModule);
        }
        module.Stop();
    }
}

// Without --auto the first module is written as it is, and the second is awaited: an attached
// module is not written twice.
TEST_F(StationExchangeTest, AnUnexchangedModuleIsWrittenOnceThenTheWaitGivesUp) {
    StartModule();
    AddRecordings({500});
    options_.exchange = ExchangePolicy::AwaitExchange;
    options_.modules = 2;
    options_.waitSeconds = 2;
    ASSERT_TRUE(Start(Job()));
    WaitForWorker();
    EXPECT_EQ(front_.modulesStarted.load(), 1);
    EXPECT_TRUE(station_.Tally().noModule);
}

// 继续下载 with the module left in place: it is told by its content, not written or counted
// again unless the operator asks, and the next module exchanged in is written once. With
// HeldModulePolicy::Wait nothing is asked: the station waits for the exchange.
TEST_F(StationExchangeTest, ContinueWithoutAnExchangeAsksOrWaits) {
    struct Case {
        const char* name;
        HeldModulePolicy policy;
        bool rewrite;  // the operator's answer
        int questions;
    };
    front_.rows = {"rec000.wav"};  // the rows Job() lists
    for (const Case& c : {Case{"asked, no", HeldModulePolicy::Ask, false, 1},
                          Case{"asked, yes", HeldModulePolicy::Ask, true, 1},
                          Case{"wait", HeldModulePolicy::Wait, false, 0}}) {
        SCOPED_TRACE(c.name);
        testing::RecordingFront front;
        front.promptAnswers = {1, 0};
        front.rewriteHeld = c.rewrite;
        StartModule();
        testing::WavLayout wav;
        wav.audio = testing::PatternAudio(700);
        folder_.Write("rec000.wav", testing::WavBytes(wav));
        Station station(front);
        StationOptions options;
        options.exchange = ExchangePolicy::AskOperator;
        options.heldModule = c.policy;
        ASSERT_TRUE(station.Start(Job(), options, false));
        if (!c.rewrite) {
            ASSERT_TRUE(WaitFor([&] { return front.Saw(StationPhase::AwaitingNextModule); }));
            const int handshakes = module_->HandshakeCount();
            ASSERT_TRUE(WaitFor([&] { return module_->HandshakeCount() >= handshakes + 2; }));
            EXPECT_EQ(front.heldQuestions.load(), c.questions);  // once, not at every probe
            EXPECT_EQ(front.modulesStarted.load(), 1);
            EXPECT_EQ(station.Tally().done, 1);
            module_->Exchange();
        }
        station.Wait();
        EXPECT_EQ(front.heldQuestions.load(), c.questions);
        EXPECT_EQ(front.modulesStarted.load(), 2);
        EXPECT_EQ(station.Tally().done, 2);
        EXPECT_EQ(module_->ModuleNumber(), c.rewrite ? 1 : 2);
        testing::Settle(*module_);
        EXPECT_TRUE(
            testing::HoldsImage(*module_, BuildFlashImage(PlanLayout(Job().files)).bytes, 0x2000));
        module_->Stop();
    }
}

// Hands-free, a module that fails has its table erased before it is let go, so it can never pass
// for one that holds the folder; and it is not written again while it stays in its socket: one
// failed attempt, its failure left on show (no "waiting" after it), until the bench exchanges it.
TEST_F(StationExchangeTest, AFailedModuleIsWrittenOnceUntilItIsExchanged) {
    StartModule({{zelmo::FaultKind::StuckByte, 0x1085}});
    AddRecordings({500});
    options_.modules = 2;
    ASSERT_TRUE(Start(Job()));
    ASSERT_TRUE(WaitFor([&] { return Ends() == 1; }));
    const int handshakes = module_->HandshakeCount();
    ASSERT_TRUE(WaitFor([&] { return module_->HandshakeCount() >= handshakes + 4; }));
    {
        std::lock_guard lock(front_.mutex);
        ASSERT_EQ(front_.ends.size(), 1u);
        EXPECT_EQ(front_.ends[0].outcome, ModuleOutcome::Failed);
        EXPECT_TRUE(front_.ends[0].tableErased);
        EXPECT_EQ(front_.phases.back(), StationPhase::Connecting);
    }
    EXPECT_EQ(front_.modulesStarted.load(), 1);
    EXPECT_EQ(Flash(0x1000, 16), std::vector<std::uint8_t>(16, 0xFF));

    module_->Unplug();
    ASSERT_TRUE(WaitFor([&] { return front_.Saw(StationPhase::WaitingForModule); }));
    module_->PlugIn();
    WaitForWorker();
    EXPECT_EQ(front_.modulesStarted.load(), 2);
    EXPECT_EQ(front_.ends.size(), 2u);
}

// A file rewritten while the first module is written: that module gets the folder as it was
// when the run started, byte for byte, and the run stops before the next module.
TEST_F(StationExchangeTest, AFolderChangedDuringTheRunStopsItBeforeTheNextModule) {
    StartModule();
    AddRecordings({3000, 500});
    options_.modules = 2;
    const FlashImage image = BuildFlashImage(PlanLayout(Job().files));
    front_.onProgress = [&](int row, const std::string& text) {
        if (row == 0 && text == "100%") {
            testing::WavLayout wav;
            wav.audio = testing::PatternAudio(500, 77);
            folder_.Write("rec001.wav", testing::WavBytes(wav));
        }
    };
    ASSERT_TRUE(Start(Job()));
    ASSERT_TRUE(WaitFor([&] { return Ends() == 1; }));
    EXPECT_EQ(front_.ends[0].outcome, ModuleOutcome::Done);
    testing::Settle(*module_);
    EXPECT_TRUE(testing::HoldsImage(*module_, image.bytes, 0x3000));
    module_->Unplug();
    module_->PlugIn();
    WaitForWorker();
    EXPECT_EQ(front_.folderChanges.load(), 1);
    EXPECT_TRUE(station_.Tally().folderChanged);
    EXPECT_EQ(front_.modulesStarted.load(), 1);
}

// A module pulled in the middle of its write phase (after its 5th erase) and another plugged in
// 0.8 s later: the pulled one ends at once as gone, with its own end, and the next is a new
// module, written whole.
TEST_F(StationExchangeTest, AModulePulledMidPassFailsAtOnceAndTheNextIsNew) {
    zelmo::Options sim;
    sim.strict = true;
    sim.faults = {{zelmo::FaultKind::PullAfterErase, 5}};
    sim.replugMs = 800;
    module_ = std::make_unique<zelmo::VirtualModule>(sim);
    const auto simStarted = std::chrono::steady_clock::now();
    ASSERT_TRUE(module_->Start());
    AddRecordings({30000});
    options_.modules = 2;
    std::chrono::steady_clock::time_point firstEnd{};
    ASSERT_TRUE(Start(Job()));
    ASSERT_TRUE(WaitFor([&] { return Ends() >= 1; }));
    firstEnd = std::chrono::steady_clock::now();
    WaitForWorker();
    ASSERT_EQ(front_.ends.size(), 2u);
    EXPECT_EQ(front_.ends[0].outcome, ModuleOutcome::Failed);
    EXPECT_EQ(front_.ends[0].failure, FailureKind::ModuleGone);
    EXPECT_FALSE(front_.ends[0].tableErased);  // nothing is erased on the module that came next
    EXPECT_EQ(front_.ends[1].outcome, ModuleOutcome::Done);
    EXPECT_EQ(front_.modulesStarted.load(), 2);
    EXPECT_EQ(module_->ModuleNumber(), 2);
    EXPECT_TRUE(
        testing::HoldsImage(*module_, BuildFlashImage(PlanLayout(Job().files)).bytes, 0x9000));
    double pulledMs = -1;
    for (const zelmo::Event& event : module_->Events())
        if (event.meaning.find("pulled") != std::string::npos) pulledMs = event.timeMs;
    ASSERT_GE(pulledMs, 0);
    const double endMs =
        std::chrono::duration<double, std::milli>(firstEnd - simStarted).count() - pulledMs;
    std::printf("from the pull to the failed end: %.0f ms\n", endMs);
    EXPECT_LT(endMs, 5000);  // meant to be within 2 s; generous under a loaded machine
}

TEST(StationsTest, AStopEndsEveryStationWhileItAwaitsAModule) {
    auto silent = testing::StartStrictModule({{zelmo::FaultKind::Silent, 0}});
    ASSERT_TRUE(silent);
    testing::TempFolder folder;
    testing::WavLayout wav;
    wav.audio = testing::PatternAudio(100);
    folder.Write("a.wav", testing::WavBytes(wav));
    testing::RecordingFront front;
    Station first(front, 0), second(front, 1);
    DownloadJob job;
    job.portPath = silent->PortPath();
    job.folder = folder.Path();
    job.files = ScanFolder(folder.Path());
    StationOptions options;
    options.exchange = ExchangePolicy::HandsFree;
    ASSERT_TRUE(first.Start(job, options, false));
    job.portPath = "/nonexistent/tty";
    ASSERT_TRUE(second.Start(job, options, false));
    ASSERT_TRUE(WaitFor([&] { return front.Saw(StationPhase::WaitingForModule); }));
    first.RequestStop();
    second.RequestStop();
    first.Wait();
    second.Wait();
    EXPECT_FALSE(first.WorkerExists());
    EXPECT_FALSE(second.WorkerExists());
    EXPECT_TRUE(front.ends.empty());
    EXPECT_EQ(front.portFailures.size(), 1u);  // reported once however often it was tried
}

}  // namespace
}  // namespace pellrun
