// 多路下载's run without a toolkit, against two virtual modules on ptys: the sockets' stations
// start, load their modules hands-free, stop and end as events on the test's thread; each
// socket's 识别 runs off that thread, one per port at a time, and can be stopped.
#include "ui/factory_run.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>

#include "core/download/folder_listing.h"
#include "tests/support/temp_folder.h"
#include "tests/support/virtual_module_fixture.h"
#include "tests/support/wav_fixture.h"
#include "tests/ui/window_thread.h"

namespace {

using namespace pellrun;
using namespace pellrun::ui;
using pellrun::testing::FramesIn;
using pellrun::testing::Settle;
using pellrun::testing::StartStrictModule;

// A record between the stations and the model: it sees each socket's module ends on its thread.
class EndsRecord : public ForwardingObserver {
  public:
    explicit EndsRecord(StationObserver& front, std::map<int, std::atomic<int>>& ends)
        : ForwardingObserver(front), ends_(ends) {}
    void ModuleEnded(int station, const ModuleEnd& end) override {
        if (end.outcome == ModuleOutcome::Done) ++ends_[station];
        ForwardingObserver::ModuleEnded(station, end);
    }

  private:
    std::map<int, std::atomic<int>>& ends_;
};

// A record that takes each module's serial as its pass starts, as the production record does.
class SerialsRecord : public ForwardingObserver {
  public:
    SerialsRecord(StationObserver& front, FactoryRun::SerialTaker take,
                  std::map<int, std::string>& serials, std::mutex& mutex)
        : ForwardingObserver(front), take_(std::move(take)), serials_(serials), mutex_(mutex) {}
    void ModuleStarted(int station, int module) override {
        const std::string serial = take_ ? take_(station) : std::string();
        {
            std::lock_guard lock(mutex_);
            serials_[station] = serial;
        }
        ForwardingObserver::ModuleStarted(station, module);
    }

  private:
    FactoryRun::SerialTaker take_;
    std::map<int, std::string>& serials_;
    std::mutex& mutex_;
};

class FactoryRunTest : public ::testing::Test {
  protected:
    void TearDown() override {
        for (const auto& module : modules_) {
            EXPECT_TRUE(module->Violations().empty());
            module->Stop();
        }
    }

    zelmo::VirtualModule& AddModule(std::vector<zelmo::Fault> faults = {}) {
        modules_.push_back(StartStrictModule(std::move(faults)));
        EXPECT_TRUE(modules_.back());
        return *modules_.back();
    }
    // Two recordings of this test's own content.
    std::vector<std::vector<std::uint8_t>> AddRecordings() {
        std::vector<std::vector<std::uint8_t>> audios;
        for (const std::size_t size : {700u, 5000u}) {
            pellrun::testing::WavLayout wav;
            wav.audio = pellrun::testing::PatternAudio(size, static_cast<std::uint8_t>(size));
            folder_.Write("rec" + std::to_string(audios.size()) + ".wav",
                          pellrun::testing::WavBytes(wav));
            audios.push_back(wav.audio);
        }
        return audios;
    }
    FactoryRunJob Job() const {
        return {FactoryDownloadJob(folder_.Path(), ScanFolder(folder_.Path()), VerifyMode::Full,
                                   false)};
    }
    std::vector<std::string> ModulePorts() const {
        std::vector<std::string> ports;
        for (const auto& module : modules_)
            ports.push_back(module->PortPath());
        return ports;
    }
    // A run with one socket per module.
    FactoryRun& OpenRun() {
        run_ = std::make_unique<FactoryRun>(window_.Poster());
        run_->Observe([this] { ++controlNotices_; });
        for (std::size_t i = 0; i < std::max<std::size_t>(modules_.size(), 1); ++i)
            run_->AddSocket();
        return *run_;
    }
    bool Shows(int socket, const std::string& state) const {
        return run_->Model().Socket(socket).state == state;
    }

    pellrun::ui::testing::WindowThread window_;
    pellrun::testing::TempFolder folder_;
    std::vector<std::unique_ptr<zelmo::VirtualModule>> modules_;
    std::unique_ptr<FactoryRun> run_;
    int controlNotices_ = 0;
};

const std::string kDone = "完成（完整校验），请更换模块";

TEST_F(FactoryRunTest, TwoSocketsLoadTheirModulesHandsFreeAndTheRunEndsWhenBothStop) {
    AddModule();
    AddModule();
    const auto audios = AddRecordings();
    FactoryRun& run = OpenRun();
    int counted = 0;
    run.Model().OnModuleDone([&] { ++counted; });
    std::map<int, std::atomic<int>> recorded;
    std::vector<std::string> recordedPorts;
    const auto record = [&](StationObserver& front, const DownloadJob&,
                            const std::vector<std::string>& ports, const FactoryRun::SerialTaker&) {
        recordedPorts = ports;
        return std::make_unique<EndsRecord>(front, recorded);
    };

    ASSERT_TRUE(run.Start(ModulePorts(), Job(), record));
    EXPECT_TRUE(run.Running());
    EXPECT_EQ(controlNotices_, 1);
    EXPECT_EQ(recordedPorts, ModulePorts());
    // Nothing changes under a run.
    const FactoryControls controls = run.Controls(true);
    EXPECT_FALSE(controls.start);
    EXPECT_TRUE(controls.stop);
    EXPECT_FALSE(controls.sockets[0].port || controls.sockets[0].identify);
    EXPECT_FALSE(run.AddSocket());
    EXPECT_FALSE(run.RemoveSocket(1));
    EXPECT_FALSE(run.Identify(0, modules_[0]->PortPath()));
    EXPECT_FALSE(run.Start(ModulePorts(), Job()));

    ASSERT_TRUE(window_.PumpUntil([&] { return Shows(0, kDone) && Shows(1, kDone); }));
    EXPECT_EQ(counted, 2);
    for (int socket = 0; socket < 2; ++socket) {
        SCOPED_TRACE(socket);
        EXPECT_EQ(run.Model().Socket(socket).tone, SocketTone::Done);
        EXPECT_EQ(run.Model().Socket(socket).CountsText(), "完成 1  失败 0");
        EXPECT_EQ(recorded[socket].load(), 1);
        zelmo::VirtualModule& module = *modules_[static_cast<std::size_t>(socket)];
        Settle(module);
        EXPECT_EQ(module.FlashAt(0x1080, 700), audios[0]);
        EXPECT_EQ(module.FlashAt(0x1400, 5000), audios[1]);
    }

    run.StopAll();
    EXPECT_TRUE(run.Running());  // the stations end on their own threads
    ASSERT_TRUE(window_.PumpUntil([&] { return !run.Running(); }));
    EXPECT_EQ(controlNotices_, 2);
    EXPECT_TRUE(run.Controls(true).start);
    EXPECT_TRUE(Shows(0, kDone));  // the done module's end stays on its socket
    EXPECT_TRUE(run.AddSocket());
}

// Each socket's scanned serial goes to its own socket's next module, through the record; a
// socket removed forgets them, since the sockets below it move up.
TEST_F(FactoryRunTest, EachSocketsSerialGoesToItsOwnModule) {
    AddModule();
    AddModule();
    AddRecordings();
    BenchEntryModel bench;
    FactoryRun& run = OpenRun();
    run.TakeSerialsFrom(&bench);
    run.ScanSerial(0, "SN-0100");
    run.ScanSerial(1, "SN-0101 ");
    EXPECT_EQ(run.PendingSerial(1), "SN-0101");
    EXPECT_EQ(bench.PendingSerial(), "");  // the main window's field holds none
    std::map<int, std::string> taken;
    std::mutex takenMutex;
    const auto record = [&](StationObserver& front, const DownloadJob&,
                            const std::vector<std::string>&,
                            const FactoryRun::SerialTaker& takeSerial) {
        return std::make_unique<SerialsRecord>(front, takeSerial, taken, takenMutex);
    };

    ASSERT_TRUE(run.Start(ModulePorts(), Job(), record));
    ASSERT_TRUE(window_.PumpUntil([&] { return Shows(0, kDone) && Shows(1, kDone); }));
    {
        std::lock_guard lock(takenMutex);
        EXPECT_EQ(taken, (std::map<int, std::string>{{0, "SN-0100"}, {1, "SN-0101"}}));
    }
    EXPECT_EQ(run.PendingSerial(0), "");
    run.StopAll();
    ASSERT_TRUE(window_.PumpUntil([&] { return !run.Running(); }));

    run.ScanSerial(1, "SN-0102");
    ASSERT_TRUE(run.RemoveSocket(0));
    EXPECT_EQ(run.PendingSerial(0), "");  // the socket that held it moved up
}

// A socket whose port cannot be opened says so and goes on waiting; the other socket's module
// is loaded meanwhile. StopAndWait serves the events until both have ended.
TEST_F(FactoryRunTest, APortThatCannotBeOpenedFailsOnlyItsSocket) {
    AddModule();
    AddRecordings();
    FactoryRun& run = OpenRun();
    run.AddSocket();
    int counted = 0;
    run.Model().OnModuleDone([&] { ++counted; });
    ASSERT_TRUE(run.Start({modules_[0]->PortPath(), "/nonexistent/tty"}, Job()));
    ASSERT_TRUE(window_.PumpUntil([&] {
        return Shows(0, kDone) && run.Model().Socket(1).state.rfind("失败：打开串口失败", 0) == 0;
    }));
    EXPECT_EQ(run.Model().Socket(1).tone, SocketTone::Failed);
    EXPECT_TRUE(run.Running());
    run.StopAndWait([&] {
        window_.PumpUntil([] { return false; }, std::chrono::seconds(1));
        return true;
    });
    EXPECT_FALSE(run.Running());
    EXPECT_EQ(counted, 1);
}

TEST_F(FactoryRunTest, AStartThatCannotRunStartsNothing) {
    AddModule();
    FactoryRun& run = OpenRun();
    // An empty folder: the stations refuse the job, so the run must not wait for their ends.
    EXPECT_FALSE(run.Start(ModulePorts(), Job()));
    EXPECT_FALSE(run.Running());
    AddRecordings();
    EXPECT_FALSE(run.Start({}, Job()));  // not one port per socket
    EXPECT_FALSE(run.Running());
    EXPECT_EQ(controlNotices_, 0);
    Settle(*modules_[0]);
    EXPECT_EQ(FramesIn(*modules_[0]), 0u);
}

// 识别 on two sockets at once, each on its own thread: the module with device ID 5 plays its
// first recording at ID 5, a silent one is reported, and nothing else starts meanwhile.
TEST_F(FactoryRunTest, EachSocketIdentifiesItsOwnModuleOffTheWindowThread) {
    AddModule({{zelmo::FaultKind::Silent, 0}});
    zelmo::Options options;
    options.strict = true;
    options.deviceId = 5;
    modules_.push_back(std::make_unique<zelmo::VirtualModule>(options));
    ASSERT_TRUE(modules_.back()->Start());
    // A whole configuration block with its sum: 9600 baud, device ID 5.
    modules_[1]->WriteFlash(0, {0xBF, 0xB8, 0x05, 0x00, 0x01, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    AddRecordings();
    FactoryRun& run = OpenRun();

    ASSERT_TRUE(run.Identify(0, modules_[0]->PortPath()));
    ASSERT_TRUE(run.Identify(1, modules_[1]->PortPath()));
    EXPECT_TRUE(run.Identifying(0) && run.Identifying(1));
    EXPECT_TRUE(Shows(0, kIdentifyingText));
    EXPECT_EQ(controlNotices_, 2);
    const FactoryControls busy = run.Controls(true);
    EXPECT_FALSE(busy.start);
    EXPECT_FALSE(busy.sockets[0].identify || busy.sockets[0].port || busy.sockets[0].remove);
    EXPECT_FALSE(run.Identify(0, modules_[0]->PortPath()));
    EXPECT_FALSE(run.RemoveSocket(0));
    EXPECT_FALSE(run.Start(ModulePorts(), Job()));

    ASSERT_TRUE(window_.PumpUntil([&] { return !run.AnyIdentifying(); }));
    EXPECT_TRUE(Shows(1, "正在播放第 1 段（地址 5）"));
    EXPECT_TRUE(Shows(0, "识别失败：未找到设备"));
    EXPECT_EQ(modules_[1]->PlayedSegments(), std::vector<int>{1});
    EXPECT_TRUE(modules_[0]->PlayedSegments().empty());
    EXPECT_TRUE(run.Controls(true).start);
    EXPECT_EQ(controlNotices_, 4);
}

// One exchange per port: a second socket naming a port that identifies sends nothing and says
// why; a socket removed while another identifies leaves that one's end on its own socket.
TEST_F(FactoryRunTest, APortIdentifiesForOneSocketAtATime) {
    AddModule({{zelmo::FaultKind::Silent, 0}});
    FactoryRun& run = OpenRun();
    run.AddSocket();
    run.AddSocket();
    const std::string port = modules_[0]->PortPath();
    ASSERT_TRUE(run.Identify(2, port));
    EXPECT_FALSE(run.Identify(1, port));
    EXPECT_TRUE(Shows(1, kPortIdentifyingText));
    EXPECT_FALSE(run.Identify(0, ""));
    EXPECT_TRUE(Shows(0, kNoPortText));
    ASSERT_TRUE(run.RemoveSocket(0));
    ASSERT_TRUE(window_.PumpUntil([&] { return !run.AnyIdentifying(); }));
    EXPECT_TRUE(Shows(1, "识别失败：未找到设备"));
    EXPECT_TRUE(Shows(0, kPortIdentifyingText));
}

// Closing the window stops a 识别 at its next handshake wait instead of running out its tries,
// and its end is not delivered.
TEST_F(FactoryRunTest, AnIdentificationIsStoppedWithTheRun) {
    AddModule({{zelmo::FaultKind::Silent, 0}});
    FactoryRun& run = OpenRun();
    ASSERT_TRUE(run.Identify(0, modules_[0]->PortPath()));
    run_.reset();
    window_.RunPending();
    EXPECT_LE(modules_[0]->HandshakeCount(), 1);  // three tries when it runs to its end
}

}  // namespace
