// How a station awaits the next module: told new from done by its content, so a module left in
// place is never written again, one swapped with no gap at all is written once, and one put back
// that already holds the folder is left alone; several stations at once, and a stop ends all.
#include <gtest/gtest.h>

#include <chrono>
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
    EXPECT_EQ(front_.modulesStarted, 1);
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
    EXPECT_EQ(front_.modulesStarted, 2);
    EXPECT_EQ(front_.passes, 2);
}

// A module put back that already holds the folder (every module here starts with its image) is
// reported and left alone; the station gives up waiting after the time it was given.
TEST_F(StationExchangeTest, AModuleThatHoldsTheFolderIsLeftAlone) {
    AddRecordings({700, 200});
    const FlashImage image = BuildFlashImage(PlanLayout(JobFor("", folder_.Path()).files));
    ASSERT_TRUE(image.ok());
    testing::TempFolder images;
    images.Write("done.bin", image.bytes);
    zelmo::Options sim;
    sim.strict = true;
    sim.imagePath = (images.Path() / "done.bin").string();
    module_ = std::make_unique<zelmo::VirtualModule>(sim);
    ASSERT_TRUE(module_->Start());
    options_.waitSeconds = 2;
    ASSERT_TRUE(Start(Job()));
    WaitForWorker();
    EXPECT_EQ(front_.modulesStarted, 0);
    ASSERT_FALSE(front_.exchanges.empty());
    EXPECT_EQ(front_.exchanges[0], ExchangeEvent::AlreadyHoldsFolder);
    EXPECT_TRUE(station_.Tally().noModule);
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
    EXPECT_EQ(front_.modulesStarted, 1);
    EXPECT_TRUE(station_.Tally().noModule);
}

// Hands-free, a module that fails has its table erased before it is let go, so it can never pass
// for one that holds the folder.
TEST_F(StationExchangeTest, AFailedModuleHasItsTableErased) {
    StartModule({{zelmo::FaultKind::StuckByte, 0x1085}});
    AddRecordings({500});
    ASSERT_TRUE(Start(Job()));
    ASSERT_TRUE(WaitFor([&] { return Ends() == 1; }));
    station_.StopDownloadThread([] {});
    ASSERT_EQ(front_.ends.size(), 1u);
    EXPECT_EQ(front_.ends[0].outcome, ModuleOutcome::Failed);
    EXPECT_TRUE(front_.ends[0].tableErased);
    testing::Settle(*module_);
    EXPECT_EQ(Flash(0x1000, 16), std::vector<std::uint8_t>(16, 0xFF));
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
